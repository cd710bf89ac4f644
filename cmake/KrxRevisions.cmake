# One tree, three plug-ins. The Delphi 11 plug-in is built from the units under src/<folder>;
# the two older plug-ins carry an older revision of some units. That revision lives in a
# variant folder (src/Variants/<Revision>/<folder>/<Unit>.h/.cpp): a unit there replaces the
# unit of the same name, a unit only there is added, and the units the revision does not
# have are dropped. Everything else is the same source, compiled once more with the variant
# folder first on the include path, so that every unit of the revision sees the revision's
# declarations (a class of two different shapes in one plug-in would break it silently).
# The platform library is shared by all of them.

# The layer list (cmake/Layers.txt, which scripts/check-layers reads too): the layer of every
# folder or file it names, and the allowed upward includes as "from>to".
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/Layers.txt krx_layer_lines)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/Layers.txt)
set(krx_layer 0)
set(KRX_UPWARD_INCLUDES)
foreach(line IN LISTS krx_layer_lines)
  if(line MATCHES "^layer[ \t]+(.+)$")
    math(EXPR krx_layer "${krx_layer} + 1")
    string(REGEX REPLACE "[ \t]+" ";" paths "${CMAKE_MATCH_1}")
    foreach(path IN LISTS paths)
      set(KRX_LAYER_OF_${path} ${krx_layer})
    endforeach()
  elseif(line MATCHES "^upward[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]*$")
    list(APPEND KRX_UPWARD_INCLUDES "${CMAKE_MATCH_1}>${CMAKE_MATCH_2}")
  endif()
endforeach()

# krx_layer_of(PATH OUT_VAR): the layer of a project path (relative to the top), from the
# longest entry of the list that is the path or a folder holding it.
function(krx_layer_of path out_var)
  set(p "${path}")
  while(p)
    if(DEFINED KRX_LAYER_OF_${p})
      set(${out_var} ${KRX_LAYER_OF_${p}} PARENT_SCOPE)
      return()
    endif()
    get_filename_component(p "${p}" DIRECTORY)
  endwhile()
  message(FATAL_ERROR "${path} is in no layer of cmake/Layers.txt")
endfunction()

# krx_system_libraries(PREFIX VARIANT_DIR OUT_VAR [DROP folder/unit.cpp ...] [LIBS lib ...])
# Makes one static library per system folder, named <PREFIX>_<folder>, and sets OUT_VAR to
# their list. Units of a folder that the layer list puts on another line than the folder form
# a library of their own, <PREFIX>_<folder>_<line>. VARIANT_DIR is empty for the current
# revision. LIBS are libraries only this revision's units use, each with its KRX_LAYER.
# Every library links the libraries of the lower lines and, along an allowed upward include,
# the library that holds its target: the link lines say what the layer check holds.
function(krx_system_libraries prefix variant_dir out_var)
  cmake_parse_arguments(R "" "" "DROP;LIBS" ${ARGN})
  if(variant_dir)
    # A header added to the variant folder shadows the one of the same name under src/ without
    # changing any file that a compile included before, so neither ninja's nor ccache's record
    # of included headers would notice it, and objects built against the shadowed header would
    # be reused. The list of the folder's headers is therefore part of every compile command of
    # the revision (no code reads the definition).
    file(GLOB_RECURSE variant_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${variant_dir}
         ${CMAKE_SOURCE_DIR}/${variant_dir}/*.h)
    list(SORT variant_headers)
    string(MD5 variant_headers_hash "${variant_headers}")
  endif()
  set(libs)
  foreach(folder ${KRX_SYSTEM_FOLDERS})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    set(own)
    if(variant_dir)
      file(GLOB own CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${variant_dir}/${folder}/*.cpp)
      foreach(s ${own})
        get_filename_component(unit ${s} NAME)
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${folder}/${unit})
      endforeach()
      foreach(d ${R_DROP})
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${d})
      endforeach()
    endif()
    string(REPLACE "/" "_" name "${folder}")
    string(TOLOWER "${prefix}_${name}" lib)
    krx_layer_of(src/${folder} folder_layer)
    # The sources by layer: a variant's unit stands where the unit of its name under src/ does.
    set(layers ${folder_layer})
    set(sources_${folder_layer})
    foreach(s ${sources} ${own})
      get_filename_component(unit ${s} NAME)
      krx_layer_of(src/${folder}/${unit} layer)
      list(APPEND layers ${layer})
      list(APPEND sources_${layer} ${s})
    endforeach()
    list(REMOVE_DUPLICATES layers)
    foreach(layer ${layers})
      set(part ${lib})
      if(NOT layer EQUAL folder_layer)
        set(part ${lib}_${layer})
      endif()
      if(sources_${layer})
        add_library(${part} STATIC ${sources_${layer}})
        if(variant_dir)
          target_include_directories(${part} PUBLIC ${CMAKE_SOURCE_DIR}/${variant_dir})
          target_compile_definitions(${part} PUBLIC KRX_VARIANT_HEADERS=${variant_headers_hash})
        endif()
        target_include_directories(${part} PUBLIC ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${part} PUBLIC ${KRX_PLATFORM_LIBS})
      else()
        add_library(${part} INTERFACE)
        target_include_directories(${part} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${part} INTERFACE ${KRX_PLATFORM_LIBS})
      endif()
      set_property(TARGET ${part} PROPERTY KRX_LAYER ${layer})
      list(APPEND libs ${part})
      set(sources_${layer})
    endforeach()
  endforeach()
  foreach(a ${libs})
    get_target_property(la ${a} KRX_LAYER)
    foreach(b ${libs} ${R_LIBS})
      get_target_property(lb ${b} KRX_LAYER)
      if(lb LESS la)
        krx_link_if_real(${a} ${b})
      endif()
    endforeach()
  endforeach()
  foreach(upward ${KRX_UPWARD_INCLUDES})
    string(REPLACE ">" ";" ends "${upward}")
    set(ends_libs)
    foreach(path ${ends})
      krx_layer_of(${path} layer)
      string(REGEX REPLACE "^src/([^/]+)/.*$" "\\1" folder "${path}")
      krx_layer_of(src/${folder} folder_layer)
      string(TOLOWER "${prefix}_${folder}" end_lib)
      if(NOT layer EQUAL folder_layer)
        set(end_lib ${end_lib}_${layer})
      endif()
      if(NOT TARGET ${end_lib})
        message(FATAL_ERROR "cmake/Layers.txt: ${path} of an upward include is in no library")
      endif()
      list(APPEND ends_libs ${end_lib})
    endforeach()
    krx_link_if_real(${ends_libs})
  endforeach()
  # Highest line first: a link line lists each library before the ones it uses.
  set(ordered)
  foreach(lib ${libs})
    get_target_property(layer ${lib} KRX_LAYER)
    math(EXPR key "1000 - ${layer}")
    list(APPEND ordered "${key}:${lib}")
  endforeach()
  list(SORT ordered COMPARE NATURAL)
  list(TRANSFORM ordered REPLACE "^[0-9]+:" "")
  set(${out_var} ${ordered} PARENT_SCOPE)
endfunction()

# krx_revision(PREFIX VARIANT_DIR OUT_VAR [DROP ...] [LIBS ...]): the system libraries of a
# revision and its half of the unit start-up list (src/Units.cpp compiled against the
# revision, with the revision's own RevisionUnits.h), the platform last; OUT_VAR is what a
# program or plug-in of that revision links.
function(krx_revision prefix variant_dir out_var)
  cmake_parse_arguments(R "" "" "DROP;LIBS" ${ARGN})
  krx_system_libraries(${prefix} "${variant_dir}" libs ${ARGN})
  # A file directly in src/ finds "Engine/X.h" beside itself before any include path, so the
  # revision compiles a copy made outside src/ (kept current by CMake).
  set(units ${CMAKE_BINARY_DIR}/${prefix}/Units.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/src/Units.cpp ${units} COPYONLY)
  add_library(${prefix}_units STATIC ${units})
  if(variant_dir)
    target_include_directories(${prefix}_units PUBLIC ${CMAKE_SOURCE_DIR}/${variant_dir})
  endif()
  target_include_directories(${prefix}_units PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${prefix}_units PUBLIC ${libs} ${R_LIBS} ${KRX_PLATFORM_LIBS})
  set(${out_var} ${prefix}_units ${libs} ${R_LIBS} ${KRX_PLATFORM_LIBS} PARENT_SCOPE)
endfunction()

# krx_this_ide(NAME VERSION): the one unit that tells a build which IDE it is for
# (src/ThisIDE.cpp), with VERSION one of the TDelphiVersion values.
function(krx_this_ide name version)
  add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/src/ThisIDE.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE KRX_THIS_IDE=${version})
endfunction()

# krx_plugin(NAME IDE_LIB IDE_NAME LIBS...): a plug-in library. The system's units are linked
# in, the platform is shared with the IDE; it exports its wizard entry only
# (src/PluginEntry.map) and names its own IDE in its version block.
function(krx_plugin name ide_lib ide_name)
  # A copy outside src/, for the reason given at krx_revision.
  set(entry ${CMAKE_BINARY_DIR}/${name}/PluginEntry.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/src/PluginEntry.cpp ${entry} COPYONLY)
  add_library(${name} SHARED ${entry})
  set_target_properties(${name} PROPERTIES PREFIX ""
                        LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/PluginEntry.map)
  target_link_libraries(${name} PRIVATE ${ARGN} ${ide_lib})
  target_link_options(${name} PRIVATE
                      -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/PluginEntry.map)
  krx_embed_version_info(${name} VERSION 11.0.0.1 PRODUCT_VERSION 11.0 FILE_TYPE DLL
    STRINGS FileDescription "Kestrune integration expert"
            CompanyName "Drummel Software"
            ProductName "Kestrune 11"
            Comments "For ${ide_name}"
            InternalName "${name}"
            LegalCopyright "Drummel Software")
endfunction()

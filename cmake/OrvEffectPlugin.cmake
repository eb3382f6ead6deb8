# orv_add_effect_plugin(<target> SOURCES <file.cpp>... [SHADER <file.glsl>] [SYSTEM_GLEW])
#
# Builds an effect plugin on the framework: a loadable module (.so, .dll, .bundle) named
# <target>, exporting only plugMain and SetLogCallback, from the effect's sources and its
# fragment shader. On Linux the plugin carries GLEW and the C++ runtime inside (Debian's static
# libGLEW.a, -static-libstdc++), so a host on a system without libGLEW 2.2 or with an older
# libstdc++ still loads it; outside Debug builds it is stripped. SYSTEM_GLEW takes GLEW from the
# system's shared library instead: a program in the same process then shares the plugin's GLEW
# pointers (a test that counts GL calls, the bench's draw timer). The shader is embedded at build
# time as orv::kEffectShader, declared in "effect_shader.h"; an effect that keeps its GLSL in the
# source text gives no SHADER. One of the sources defines orv::GetPluginRegistration (the
# plugin's record and factory).
#
# Also defines <target>_effect, an object library of the effect's compiled sources, so the same
# effect can be linked into a test program in-process; such a program reads the effect's shader
# through "effect_shader.h" too.
function(orv_add_effect_plugin target)
  cmake_parse_arguments(ARG "SYSTEM_GLEW" "SHADER" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "orv_add_effect_plugin(${target}): no SOURCES")
  endif()
  set(sources ${ARG_SOURCES})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_shader)
  if(ARG_SHADER)
    get_filename_component(shader ${ARG_SHADER} ABSOLUTE)
    file(RELATIVE_PATH shader_name ${PROJECT_SOURCE_DIR} ${shader})
    add_custom_command(
      OUTPUT ${generated}/effect_shader.h ${generated}/effect_shader.cpp
      COMMAND ${CMAKE_COMMAND} -DSHADER=${shader} -DSHADER_NAME=${shader_name}
        -DOUT_DIR=${generated} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedEffectShader.cmake
      DEPENDS ${shader} ${PROJECT_SOURCE_DIR}/cmake/EmbedEffectShader.cmake
      COMMENT "Embedding ${shader_name}"
      VERBATIM)
    list(APPEND sources ${generated}/effect_shader.cpp)
  endif()

  add_library(${target}_effect OBJECT ${sources})
  target_include_directories(${target}_effect PUBLIC ${generated})
  target_link_libraries(${target}_effect PUBLIC orv_framework_objects)

  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/host/plugin_main.cpp)
  target_link_libraries(${target} PRIVATE ${target}_effect orv_framework)
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(APPLE)
    set_target_properties(${target} PROPERTIES BUNDLE TRUE BUNDLE_EXTENSION bundle)
  elseif(UNIX AND NOT ORV_SANITIZE)
    # Refuse to link with an unresolved symbol: a host would fail to load the plugin at run
    # time. (A sanitized plugin takes the sanitizer runtime from the sanitized host.)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  if(UNIX AND NOT APPLE AND NOT ORV_SANITIZE)
    # Only the two entry points in the dynamic symbol table (not even the linker's _edata and
    # _end), and NEEDED entries only for libraries the plugin calls.
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map -Wl,--as-needed)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
      ${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
    if(NOT ARG_SYSTEM_GLEW)
      # Listed before the framework's GLEW::GLEW, so every GLEW symbol is taken from the archive
      # and --as-needed drops libGLEW.so.
      target_link_libraries(${target} PRIVATE ${ORV_GLEW_STATIC_LIBRARY})
      # The C++ runtime inside; libgcc_s stays shared: it comes with every glibc, and the
      # static unwinder would ask for glibc 2.35 (_dl_find_object).
      target_link_options(${target} PRIVATE -static-libstdc++)
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/host/platform/static_runtime_linux.cpp)
    endif()
  endif()
  if(NOT APPLE AND NOT MSVC AND NOT ORV_SANITIZE AND NOT ARG_SYSTEM_GLEW)
    # A user's copy carries no symbol table or debug sections (the DLL's were 9 sections, half
    # its size). The SYSTEM_GLEW build is for in-process tools and keeps them.
    target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)
  endif()
  if(WIN32 AND NOT MSVC)
    # No link time in the PE header: two builds of the same sources give the same DLL.
    target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GNU-unique symbols would keep the library loaded after a host unloads it.
    target_compile_options(${target}_effect PRIVATE -fno-gnu-unique)
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

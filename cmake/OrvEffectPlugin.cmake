# orv_add_effect_plugin(<target> SOURCES <file.cpp>... [SHADER <file.glsl>])
#
# Builds an effect plugin on the framework: a loadable module (.so, .dll, .bundle) named
# <target>, exporting only plugMain and SetLogCallback, from the effect's sources and its
# fragment shader. The shader is embedded at build time as orv::kEffectShader, declared in
# "effect_shader.h"; an effect that keeps its GLSL in the source text gives no SHADER. One of
# the sources defines orv::GetPluginRegistration (the plugin's record and factory).
#
# Also defines <target>_effect, an object library of the effect's compiled sources, so the same
# effect can be linked into a test program in-process.
function(orv_add_effect_plugin target)
  cmake_parse_arguments(ARG "" "SHADER" "SOURCES" ${ARGN})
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
  target_include_directories(${target}_effect PRIVATE ${generated})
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
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GNU-unique symbols would keep the library loaded after a host unloads it.
    target_compile_options(${target}_effect PRIVATE -fno-gnu-unique)
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

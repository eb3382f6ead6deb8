# Portability checks, Linux only: what stricter drivers and a 4.1-only host would refuse even
# though Mesa runs it.
if(WIN32)
  return()
endif()

# Every program the plugin builds, through the Khronos reference compiler.
find_program(ORV_GLSLANG_VALIDATOR glslangValidator REQUIRED)
orv_add_gl_test(shader_validation_gltest portability/shader_validation_gltest.cpp NO_PLUGIN
  LIBS orvfx)
target_compile_definitions(shader_validation_gltest PRIVATE
  GLSLANG_VALIDATOR="${ORV_GLSLANG_VALIDATOR}")

# Every GL entry point the plugin calls, against the core 4.1 list of the Khronos registry and
# the object labels of KHR_debug, which it asks for only where the context offers them. Read
# from the system-GLEW build of the same sources: there the GLEW pointers the plugin uses are
# undefined symbols; the release plugin has GLEW inside and no symbol table to read.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_file(ORV_GL_REGISTRY gl.xml PATHS /usr/share/khronos-api NO_DEFAULT_PATH REQUIRED)
set(check_gl_core ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/portability/check-gl-core.py
    --version 4.1 --registry ${ORV_GL_REGISTRY})
add_test(NAME gl_core_calls COMMAND ${check_gl_core} --offered-by GL_KHR_debug
  $<TARGET_FILE:OrviTidewash_system_glew>)
# The check itself: a library with a 4.5 call and two calls the core profile removed must be
# reported with exactly those three.
add_library(orv_planted_gl_calls MODULE portability/planted_gl_calls.cpp)
target_link_libraries(orv_planted_gl_calls PRIVATE GLEW::GLEW OpenGL::GL)
add_test(NAME gl_core_calls_planted COMMAND ${check_gl_core}
  --expect-missing glBegin --expect-missing glEnd --expect-missing glCreateTextures
  $<TARGET_FILE:orv_planted_gl_calls>)
# An extension the library may use where offered takes its commands off the report.
add_test(NAME gl_core_calls_planted_offered COMMAND ${check_gl_core}
  --offered-by GL_ARB_direct_state_access --expect-missing glBegin --expect-missing glEnd
  $<TARGET_FILE:orv_planted_gl_calls>)
set_tests_properties(gl_core_calls gl_core_calls_planted gl_core_calls_planted_offered
  PROPERTIES LABELS pure)

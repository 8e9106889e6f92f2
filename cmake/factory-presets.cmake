# The factory sounds as VST2 preset files, written at build time from the
# table (plugin/FactorySounds.h) by dorn_vst_presets into presets/ beside the
# plug-in module. A cross build compiles the generator with the build
# machine's own compiler, so that it runs where the build runs.
set(DORN_PRESETS_DIR ${CMAKE_BINARY_DIR}/presets)
set(DORN_PRESETS_STAMP ${CMAKE_BINARY_DIR}/presets.stamp)
set(dorn_preset_sources ${PROJECT_SOURCE_DIR}/tools/gen_vst_presets/gen_vst_presets.cpp
  ${PROJECT_SOURCE_DIR}/plugin/FactorySounds.cpp ${PROJECT_SOURCE_DIR}/plugin/ProgramBank.cpp)
if(CMAKE_CROSSCOMPILING)
  find_program(DORN_BUILD_CXX NAMES c++ g++ clang++ REQUIRED)
  file(GLOB dorn_preset_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/*.h ${PROJECT_SOURCE_DIR}/contract/*.h
    ${PROJECT_SOURCE_DIR}/base/*.h)
  set(dorn_preset_generator ${CMAKE_BINARY_DIR}/tools/dorn_vst_presets)
  add_custom_command(OUTPUT ${dorn_preset_generator}
    COMMAND ${DORN_BUILD_CXX} -std=c++17 -O1 -Wall -Wextra -I${PROJECT_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/generated
      ${dorn_preset_sources} -pthread -o ${dorn_preset_generator}
    DEPENDS ${dorn_preset_sources} ${dorn_preset_headers} ${CMAKE_BINARY_DIR}/generated/contract/ProductRecord.h
    COMMENT "Building the preset generator for the build machine")
  set(dorn_preset_command ${dorn_preset_generator})
else()
  add_executable(dorn_vst_presets ${dorn_preset_sources})
  target_include_directories(dorn_vst_presets PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(dorn_vst_presets PRIVATE Threads::Threads)
  set(dorn_preset_generator dorn_vst_presets)
  set(dorn_preset_command $<TARGET_FILE:dorn_vst_presets>)
endif()
# The folder is written afresh, so a renamed sound leaves no old file behind.
add_custom_command(OUTPUT ${DORN_PRESETS_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DORN_PRESETS_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DORN_PRESETS_DIR}
  COMMAND ${dorn_preset_command} ${DORN_PRESETS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${DORN_PRESETS_STAMP}
  DEPENDS ${dorn_preset_generator}
  COMMENT "Writing the factory sounds' VST2 bank and program files")
add_custom_target(dorn_factory_presets ALL DEPENDS ${DORN_PRESETS_STAMP})
if(NOT WIN32)
  install(DIRECTORY ${DORN_PRESETS_DIR}/ DESTINATION share/ferrotone-dorn/presets)
endif()

# One source, two host versions: add_vegas_plugin(<target name> <host SDK version>).
set(VEGAS_PLUGIN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/VEGASPro22Plugin)
set(VEGAS_PLUGIN_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR}/Common)
find_package(Threads REQUIRED)
function(add_vegas_plugin name sdk)
    add_library(${name} SHARED
        ${VEGAS_PLUGIN_SOURCE_DIR}/ComObjects.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/Exports.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/FailureReason.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/HostFormats.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/HostText.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/PluginCore.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/RenderTurn.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/PropertyPage.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/RenderSession.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/RenderTemplates.cpp
        ${VEGAS_PLUGIN_SOURCE_DIR}/ScenePageModel.cpp
        ${VEGAS_PLUGIN_COMMON_DIR}/DesignerLauncher.cpp
        ${VEGAS_PLUGIN_COMMON_DIR}/DesignerProcess.cpp
        ${VEGAS_PLUGIN_COMMON_DIR}/Win32Controls.cpp)
    target_include_directories(${name} PRIVATE ${VEGAS_PLUGIN_SOURCE_DIR} ${VEGAS_PLUGIN_COMMON_DIR})
    target_compile_definitions(${name} PRIVATE VEGAS_HOST_SDK=${sdk})
    target_link_libraries(${name} PRIVATE quorvexpro_access Threads::Threads)
    set_target_properties(${name} PROPERTIES PREFIX "")
    if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Unloads like a DLL, so that the process-wide start state goes with the library.
        target_compile_options(${name} PRIVATE -fno-gnu-unique)
    endif()
    if(WIN32)
        target_link_libraries(${name} PRIVATE ole32 uuid user32 gdi32)
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    orvanta_exports(${name} ${VEGAS_PLUGIN_SOURCE_DIR}/exports.map)
    orvanta_warnings(${name})
endfunction()

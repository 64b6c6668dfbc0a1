# A shared library of ours exports only the names its map lists; the hidden visibility preset does not reach the
# C++ runtime's template copies, which the map keeps inside too. Windows DLLs export what they mark.
function(orvanta_exports target map)
    if(NOT WIN32)
        target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    endif()
endfunction()

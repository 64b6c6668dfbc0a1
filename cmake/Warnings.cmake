# Our own targets build with all warnings as errors; third-party headers come in as system includes.
function(orvanta_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Warnings for every target of the project; TARNWICK_WERROR makes them errors
# (the test command switches it on). MSVC is told that sources are UTF-8 so
# the Chinese texts survive a Windows build.
option(TARNWICK_WERROR "Treat compiler warnings as errors" OFF)
if(MSVC)
  add_compile_options(/W4 /utf-8)
  if(TARNWICK_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra -Wpedantic)
  if(TARNWICK_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

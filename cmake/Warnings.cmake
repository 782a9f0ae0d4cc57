# Every target of ours gets the same warnings; CI turns them into errors.
add_library(snapwick_warnings INTERFACE)
target_compile_options(snapwick_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
                                                     -Wcast-qual -Wold-style-cast)
if(SNAPWICK_WERROR)
  target_compile_options(snapwick_warnings INTERFACE -Werror)
endif()

# The sanitizer build instruments every target of ours, the tests included.
add_library(snapwick_sanitizers INTERFACE)
if(SNAPWICK_SANITIZE)
  target_compile_options(snapwick_sanitizers INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                       -fno-sanitize-recover=undefined)
  target_link_options(snapwick_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

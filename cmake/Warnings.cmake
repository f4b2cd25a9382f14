# The warnings the program's own code (src, tools, tests, bench) is kept clean of, with GCC
# and with clang. Outside headers (Qt, GoogleTest, Google Benchmark, the pkg-config
# libraries) come in through imported targets, whose include folders are system folders,
# so their warnings stay out.
add_compile_options(
  -Wall -Wextra -Wpedantic
  -Wshadow
  -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-qual
  -Wformat=2)

# Errors only where asked (the test command asks): a developer's build is not stopped by
# the first warning a newer compiler finds.
option(KAVREL_WERROR "Treat compiler warnings as errors" OFF)
if(KAVREL_WERROR)
  add_compile_options(-Werror)
endif()

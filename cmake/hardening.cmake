# The hardening a Debian package is built with (what dpkg-buildflags gives with
# hardening=+all): the checked C library calls where the compiler can see a
# buffer's size, stack protectors, and a read-only table of the libraries'
# functions, bound at start. The compiler here makes position-independent
# programs already. Every target gets them, the tests and tools too.
#
# FENVIEW_HARDENING turns them off (for a packager whose own flags say otherwise).
# The checked calls need the optimiser, so a Debug build goes without them, and
# the sanitizer builds check more than they do.
option(FENVIEW_HARDENING "Build with the hardening flags Debian uses" ON)

if(FENVIEW_HARDENING)
  add_compile_options(-fstack-protector-strong)
  if(NOT FENVIEW_SANITIZE)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

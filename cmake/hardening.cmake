# The hardening Debian builds its packages with, for the Linux programs and
# everything linked with them: position-independent executables, a stack
# protector, the checked forms of the C library's buffer functions (they
# need optimisation) and the relocations made read-only before main. The
# DOS programs have flags of their own (platform/dos/).
include(CheckPIESupported)
include(CheckCXXCompilerFlag)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# AddressSanitizer checks the buffers itself, and the checked forms would
# hide the calls from it.
if(NOT DGSETUP_SANITIZE)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
endif()
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "DGSETUP_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(-Wl,-z,relro,-z,now)

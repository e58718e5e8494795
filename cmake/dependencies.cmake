# Every dependency comes from a Debian package that scripts/bootstrap.sh installs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
# Image decoding for the image conversion, in its module only (lib/extensions/utils/image_decoder_module.cpp).
pkg_check_modules(GRAPHICSMAGICKXX REQUIRED IMPORTED_TARGET GraphicsMagick++)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(GEOS 3.10 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(Threads REQUIRED)
# The print preview's local HTTP server. Linked only where its code is used, so that commands
# without it do not load the library (and the TLS libraries behind it) at start-up.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(korvanell_httplib INTERFACE)
target_include_directories(korvanell_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIRS})
target_compile_options(korvanell_httplib INTERFACE ${HTTPLIB_CFLAGS_OTHER})
target_link_libraries(korvanell_httplib INTERFACE "-Wl,--push-state,--as-needed" ${HTTPLIB_LINK_LIBRARIES}
                      "-Wl,--pop-state" Threads::Threads)

# The digest library as our code links it. A target with the property KORVANELL_STATIC_CRYPTO
# (the program) takes the static archive: most commands never compute a cache key, yet the
# shared library's thousands of symbol relocations were a large part of every start-up. The
# window module and the tests keep the shared library.
find_library(KORVANELL_CRYPTO_ARCHIVE NAMES libcrypto.a)
add_library(korvanell_crypto INTERFACE)
if(KORVANELL_CRYPTO_ARCHIVE)
  set(static_crypto "$<BOOL:$<TARGET_PROPERTY:KORVANELL_STATIC_CRYPTO>>")
  target_include_directories(korvanell_crypto INTERFACE ${OPENSSL_INCLUDE_DIR})
  target_link_libraries(korvanell_crypto INTERFACE
    "$<${static_crypto}:${KORVANELL_CRYPTO_ARCHIVE}>" "$<$<NOT:${static_crypto}>:OpenSSL::Crypto>"
    Threads::Threads ${CMAKE_DL_LIBS})
else()
  target_link_libraries(korvanell_crypto INTERFACE OpenSSL::Crypto)
endif()

# The allocator of the program and the benchmarks. A command builds and drops many small
# objects per element (elements, styles, stitch lists) and the system allocator's free lists
# cost more than the work itself on large documents; the program's whole heap moves to this
# allocator when it is linked (toolkit/allocator.h sets it up). Sanitized builds keep their own.
find_library(KORVANELL_MIMALLOC_LIBRARY NAMES mimalloc)
find_path(KORVANELL_MIMALLOC_INCLUDE_DIR NAMES mimalloc.h)
add_library(korvanell_allocator INTERFACE)
if(KORVANELL_MIMALLOC_LIBRARY AND KORVANELL_MIMALLOC_INCLUDE_DIR AND NOT KORVANELL_SANITIZE AND NOT KORVANELL_FUZZ)
  target_include_directories(korvanell_allocator SYSTEM INTERFACE ${KORVANELL_MIMALLOC_INCLUDE_DIR})
  target_compile_definitions(korvanell_allocator INTERFACE KORVANELL_MIMALLOC=1)
  set(KORVANELL_USES_MIMALLOC ON)
  # Kept as a needed library even though no symbol is asked of it by name: it must come before
  # the C library so that every malloc of the process is its.
  target_link_libraries(korvanell_allocator INTERFACE "-Wl,--push-state,--no-as-needed"
                        ${KORVANELL_MIMALLOC_LIBRARY} "-Wl,--pop-state")
  # Its operator new aborts when memory runs out; the program's own forms throw instead.
  target_sources(korvanell_allocator INTERFACE ${PROJECT_SOURCE_DIR}/toolkit/allocation_failure.cpp)
endif()

# Windows: wxWidgets 3.2 on GTK 3. Only lib/gui/ and the entry program see its headers.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS propgrid html core base)

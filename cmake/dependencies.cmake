# Every dependency comes from a Debian package that scripts/bootstrap.sh installs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(GEOS 3.10 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)

# Windows: wxWidgets 3.2 on GTK 3. Only lib/gui/ and the entry program see its headers.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)

# System libraries (Debian 12 packages; scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Random bytes come from the kernel; hashes from nettle (platform/Crypto.h).
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(X11INPUT REQUIRED IMPORTED_TARGET x11 xtst)
# Other applications' accessibility trees (AT-SPI2 over GDBus) and the desktop's windows (EWMH).
pkg_check_modules(ACCESSIBILITY REQUIRED IMPORTED_TARGET atspi-2 gio-2.0 xcb xcb-ewmh)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo-pdf)

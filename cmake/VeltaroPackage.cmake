# The .deb (./dev package): what veltaro_install_program() and packaging/ installed, with its
# dependencies computed from the binaries.
if(NOT UNIX OR APPLE)
  return()
endif()

get_property(depends GLOBAL PROPERTY VELTARO_PACKAGE_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltaro-stock)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Veltaro)
set(CPACK_PACKAGE_CONTACT "Veltaro Support <support@veltaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote stock-in and stock-take for Veltaro cash registers")
set(CPACK_PACKAGE_DESCRIPTION [=[
A shop operator logs in with the shop's ID and password and, from any
computer, books goods into the shop's stock or reports the quantities counted
in a stock-take, through the Veltaro cash-register cloud service. A barcode
fills in the goods' name, size (规格) and retail price. Every entry is one
request over verified HTTPS; nothing is stored on the computer.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELTARO_VENDOR_HOME_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

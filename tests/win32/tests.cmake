# The Win32 test programs (test_<name>.cpp here), one list for the MinGW build (mingw/) and for
# the tests that run them under Wine (CMakeLists.txt here).
set(mosswick_win32_tests
  test_command_line
  test_device_identity
  test_file_append
  test_host_window
  test_installer_start
  test_powershell_command
  test_processes
  test_registry
  test_relative_open
  test_reparse_points
  test_resources
  test_system_folders
  test_url_opening
)

# The fuzz targets (fuzz_<name>.cpp here), one list for their build (CMakeLists.txt here) and for
# the tests that run them (../CMakeLists.txt); each has its seeds in ../corpus/<target>.
set(mosswick_fuzz_targets
  fuzz_archive_entry_path
  fuzz_catalogue
  fuzz_command_line
  fuzz_jwt
  fuzz_nameapp_link
  fuzz_record
  fuzz_socket_io
  fuzz_wmic
)

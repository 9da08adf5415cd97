# The Win32 layer's translation units and the definitions they are compiled with. One list for
# the library (CMakeLists.txt here) and for the check that compiles every Windows translation unit.
set(mosswick_win32_sources
  command_line.cpp
  command_line_split.cpp
  console_attachment.cpp
  device_registry.cpp
  dpi_scale.cpp
  file_append.cpp
  installer_start.cpp
  powershell_command.cpp
  window_link_hand_off.cpp
  program_runner.cpp
  registry_values.cpp
  relative_open.cpp
  reparse_points.cpp
  single_instance_mutex.cpp
  system_folders.cpp
  text_conversion.cpp
  title_bar_theme.cpp
  url_opening.cpp
  url_scheme_registration.cpp
  win32_window.cpp
)
set(mosswick_win32_definitions UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

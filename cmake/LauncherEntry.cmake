# The application's launcher entry at install and uninstall time (included by the install step and
# by the uninstall script). The entry names the installed program by its full path: desktops load an
# entry only when its program is found, and a prefix such as ~/.local/bin joins the session's PATH
# only at the next login. It is registered as the handler of the types its MimeType key lists (its
# links) the way desktop installs do: in the applications folder's cache (update-desktop-database)
# and as the person's default (xdg-mime, ~/.config/mimeapps.list).

# The types the entry's MimeType key lists.
function(murmelvane_entry_types entry out)
  file(READ "${entry}" text)
  set(types "")
  if(text MATCHES "\nMimeType=([^\n]*)")
    # The key's ;-separated value read as a list, without the empty item its closing ; leaves.
    foreach(type IN LISTS CMAKE_MATCH_1)
      if(NOT type STREQUAL "")
        list(APPEND types "${type}")
      endif()
    endforeach()
  endif()
  set(${out} "${types}" PARENT_SCOPE)
endfunction()

# The person's list of default applications, where xdg-mime writes it.
function(murmelvane_user_mimeapps out)
  if(NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
    set(${out} "$ENV{XDG_CONFIG_HOME}/mimeapps.list" PARENT_SCOPE)
  else()
    set(${out} "$ENV{HOME}/.config/mimeapps.list" PARENT_SCOPE)
  endif()
endfunction()

# Installs `source` into <prefix>/<datadir>/applications with its Exec naming
# <install prefix>/<bindir>/<program> (written first into `staging`), then registers it. A staged
# install (DESTDIR) is for a package or another machine: the person's defaults are left alone.
function(murmelvane_install_launcher_entry source staging datadir bindir program)
  set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(applications "${prefix}/${datadir}/applications")
  get_filename_component(name "${source}" NAME)
  file(READ "${source}" entry)
  # The path as one quoted Exec argument (\ " ` $ escaped inside the quotes), then as the text of a
  # key file's value (each \ doubled), a literal % written %%.
  set(exec "${CMAKE_INSTALL_PREFIX}/${bindir}/${program}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\n" "\\n" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  string(FIND "${entry}" "\nExec=${program} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source} has no line \"Exec=${program} …\" to name the installed program in.")
  endif()
  string(REPLACE "\nExec=${program} " "\nExec=\"${exec}\" " entry "${entry}")
  file(WRITE "${staging}/${name}" "${entry}")
  file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${staging}/${name}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)

  find_program(update_desktop_database update-desktop-database)
  if(update_desktop_database)
    execute_process(COMMAND "${update_desktop_database}" -q "${applications}")
  else()
    message(STATUS "update-desktop-database not found: ${applications} has no handler cache")
  endif()
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  murmelvane_entry_types("${source}" types)
  find_program(xdg_mime xdg-mime)
  if(NOT xdg_mime)
    message(STATUS "xdg-mime not found: ${name} is not made the default handler of ${types}")
    return()
  endif()
  murmelvane_user_mimeapps(defaults)
  foreach(type IN LISTS types)
    execute_process(COMMAND "${xdg_mime}" default "${name}" "${type}" RESULT_VARIABLE failed)
    if(failed)
      message(WARNING "xdg-mime could not make ${name} the default handler of ${type}")
    else()
      message(STATUS "Default handler of ${type}: ${name} (${defaults})")
    endif()
  endforeach()
endfunction()

# Takes `entry` (an installed launcher entry) away as the person's default handler of its types:
# the lines the install's xdg-mime wrote, in any section of the list; a line naming other handlers
# too is someone else's and stays.
function(murmelvane_forget_launcher_entry entry)
  get_filename_component(name "${entry}" NAME)
  murmelvane_entry_types("${entry}" types)
  murmelvane_user_mimeapps(defaults)
  if(NOT types OR NOT EXISTS "${defaults}")
    return()
  endif()
  file(READ "${defaults}" text)
  # Framed by line ends so that the first and the last line match as every other does.
  set(text "\n${text}\n")
  set(before "${text}")
  string(REGEX REPLACE "([][.+*?^$()|\\\\])" "\\\\\\1" id "${name}")
  foreach(type IN LISTS types)
    string(REGEX REPLACE "([][.+*?^$()|\\\\])" "\\\\\\1" key "${type}")
    string(REGEX REPLACE "\n${key}=${id};?\n" "\n" text "${text}")
  endforeach()
  if(text STREQUAL before)
    return()
  endif()
  # A list left with nothing but section headers was the install's own (xdg-mime makes one where the
  # person had none): it goes, as the rest of the install does.
  string(REGEX REPLACE "\n\\[[^\n]*\\]" "" rest "${text}")
  if(rest MATCHES "^[ \t\n]*$")
    file(REMOVE "${defaults}")
    message(STATUS "Removed ${defaults}: ${name} was its only default handler")
    return()
  endif()
  string(LENGTH "${text}" length)
  math(EXPR length "${length} - 2")
  string(SUBSTRING "${text}" 1 ${length} text)
  file(WRITE "${defaults}.murmelvane-uninstall" "${text}")
  file(RENAME "${defaults}.murmelvane-uninstall" "${defaults}")
  message(STATUS "Removed ${name} as the default handler of ${types} from ${defaults}")
endfunction()

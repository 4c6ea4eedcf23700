# Checks MEDROVA_UPDATE_PUBLIC_KEY and sets MEDROVA_UPDATE_KEY_HEX: the key
# as 64 lowercase hex digits, or empty for a build that accepts no update.
string(STRIP "${MEDROVA_UPDATE_PUBLIC_KEY}" MEDROVA_UPDATE_KEY_HEX)
string(TOLOWER "${MEDROVA_UPDATE_KEY_HEX}" MEDROVA_UPDATE_KEY_HEX)
string(LENGTH "${MEDROVA_UPDATE_KEY_HEX}" _length)
if(NOT MEDROVA_UPDATE_KEY_HEX STREQUAL "" AND NOT (_length EQUAL 64 AND MEDROVA_UPDATE_KEY_HEX MATCHES "^[0-9a-f]+$"))
  message(FATAL_ERROR "MEDROVA_UPDATE_PUBLIC_KEY must be 64 hex digits (the raw Ed25519 public key); "
                      "medrova-sign --key <private.pem> --print-public-key prints it.")
endif()

file(READ ${PROJECT_SOURCE_DIR}/tests/update/update-test-key.pub _test_key)
string(STRIP "${_test_key}" _test_key)
if(MEDROVA_RELEASE)
  if(MEDROVA_UPDATE_KEY_HEX STREQUAL "")
    message(FATAL_ERROR "A release build needs MEDROVA_UPDATE_PUBLIC_KEY (the release key's public half).")
  elseif(MEDROVA_UPDATE_KEY_HEX STREQUAL _test_key)
    message(FATAL_ERROR "A release build cannot carry the tests' update key.")
  endif()
elseif(MEDROVA_UPDATE_KEY_HEX STREQUAL "")
  message(STATUS "Self-update: no public key given; every announced new version ends as failed.")
elseif(MEDROVA_UPDATE_KEY_HEX STREQUAL _test_key)
  message(STATUS "Self-update: the tests' key; this build accepts versions signed with the test key.")
endif()

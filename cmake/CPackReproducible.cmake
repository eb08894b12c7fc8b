# Read by cpack before it packs: its archives take their members' times from SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_THREADTEST_SOURCE_DATE_EPOCH})

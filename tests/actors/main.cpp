/*
 * Headless entry point shared by the tests linked with it.
 */
#include "tests/support/HeadlessHost.h"
VK_DEFINE_HEADLESS_MAIN

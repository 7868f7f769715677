// The data-safety check that ends every run-level test, with the links and expected error lines the run
// tests use. They live in the test-support library (support/).
#pragma once

#include "harness.h"

#include "support/tree_guard.h"
#include "support/unix_link.h"

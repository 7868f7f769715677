// Test helpers: the trace log captured, scratch folders, the real window started in-process, and message
// boxes answered like a user would. They live in the test-support library (support/).
#pragma once

#include "veltdup.h"

#include "support/boxes.h"
#include "support/imports.h"
#include "support/log.h"
#include "support/scratch.h"
#include "support/session.h"
#include "support/texts.h"

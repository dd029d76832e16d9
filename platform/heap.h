#pragma once
// Kept for outside tools only: the heap's old name. Nothing of the program
// includes it (no layer sees this folder); new code includes
// platform/process/heap.h.
#include "platform/process/heap.h"

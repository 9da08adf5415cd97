#pragma once

// Resource ids of the executable.
#define IDI_MOSSWICK 101

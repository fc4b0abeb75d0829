#pragma once

// The export macro of strell_ua8: the library builds with hidden visibility
// and only what carries it leaves the shared object.
#if defined(STRELL_UA8_BUILD)
#define STRELL_API __attribute__((visibility("default")))
#else
#define STRELL_API
#endif

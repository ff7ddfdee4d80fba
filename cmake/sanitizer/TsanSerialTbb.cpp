// Linked into each test of the ThreadSanitizer pass: TBB runs its tasks on
// the thread that starts them. TBB hands tasks and their memory from thread
// to thread through its own library, whose synchronisation ThreadSanitizer
// cannot see, so every parallel loop looked like races on TBB's task
// objects. The threads the project starts itself are what the pass is for.
#include <tbb/global_control.h>

namespace
{
const tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
}

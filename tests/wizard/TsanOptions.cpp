// Every observer dispatch of the wizard runs on the main thread, which
// nests the re-entrant locks of the observer lists in both orders (a page
// state forwards to the view gear, whose completion handler moves the page
// gear, which notifies the page states). One thread taking re-entrant locks
// in both orders cannot deadlock, and task threads never dispatch (see
// docs/concurrency.md), so ThreadSanitizer looks for data races only here.
extern "C" const char* __tsan_default_options() {
  return "detect_deadlocks=0";
}

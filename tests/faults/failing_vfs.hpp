// A SQLite file-system layer for fault tests: it passes every call on to
// the ordinary one, and fails writes or syncs when a test asks it to, the way
// a full disk or a dying device does. Installed as the default layer, so the
// record database uses it without knowing.
#pragma once

namespace quill::testing {

struct FaultPlan {
  enum class Target { none, write, sync };
  Target target = Target::none;
  int pass_first = 0;   // calls of that kind that still succeed
  int code = 0;         // the SQLite result the failing call gives (SQLITE_FULL, ...)
  bool torn = false;    // a failing write puts the first half of its bytes down
  bool sticky = false;  // after the first failure every later write and sync fails too
};

class FailingVfs {
 public:
  // Registers the layer as SQLite's default; idempotent.
  static void install();
  static void arm(const FaultPlan& plan);
  static void disarm();

  static int faults_injected();  // since the last arm
  static int writes_seen();      // since the last arm
  static int syncs_seen();       // since the last arm
};

}  // namespace quill::testing

// Runs a cleanup when the scope ends, on every return path, unless dismissed first.
//   ScopeGuard close_file{[&] { file->Close(file); }};
//   ...
//   close_file.Dismiss();   // the file now belongs to the caller
#pragma once

template <typename CLEANUP>
class ScopeGuard {
 public:
  explicit ScopeGuard(CLEANUP cleanup) : Cleanup(static_cast<CLEANUP&&>(cleanup)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() {
    if (Armed) Cleanup();
  }
  void Dismiss() { Armed = false; }

 private:
  CLEANUP Cleanup;
  bool Armed = true;
};

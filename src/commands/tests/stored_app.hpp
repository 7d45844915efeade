#pragma once
// A test over a temporary store with every command registered.

#include <memory>

#include "commands/register_all.hpp"
#include "state/tests/test_app.hpp"
#include "storage/tests/temp_store.hpp"

namespace quorvel::testing {

class StoredApp : public TempStore {
protected:
  void SetUp() override {
    TempStore::SetUp();
    app_ = std::make_unique<TestApp>(store_);
    register_all_commands(app_->dispatcher);
  }
  void TearDown() override {
    app_.reset();
    TempStore::TearDown();
  }
  std::unique_ptr<TestApp> app_;
};

}  // namespace quorvel::testing

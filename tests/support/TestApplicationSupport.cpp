// Every test program has an application object, as Velmora has one in
// WinMain: made before the first test, destroyed after the last one (with any
// form a test left to it), before the program's static objects go.

#include "application/Application.h"

#include <gtest/gtest.h>

namespace {

class TTestApplication : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application_;
        application_ = nullptr;
    }

private:
    TApplication* application_ = new TApplication;
};

const auto* const testApplication = ::testing::AddGlobalTestEnvironment(new TTestApplication);

}  // namespace

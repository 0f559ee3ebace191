// The end-to-end tests start as quorv starts: its application object and PrepareProgram(), nothing
// installed by hand. Each process is a new user with a home of its own: the settings, drive C
// and the work directory C:\QVTEMP\ are this run's alone.
#include "main/mainform.h"
#include "platform/startup/startup.h"
#include "support/fixturecopy.h"
#include "support/ownhome.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each case starts from the home as the process started, as it does when it runs alone in a
// process of its own: what an earlier case left there (its albums, the add dialog's batch in the
// work directory, the settings) is gone.
class HomeOfEachCase : public ::testing::EmptyTestEventListener {
public:
    explicit HomeOfEachCase(const QString& home) : start_({home}) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        if (started_)
            start_.restore();
        started_ = true;
    }

private:
    qv::test::DirectoryCopy start_;
    bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvella-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    qv::test::useHomeOfItsOwn(home.path());

    qv::Application app(argc, argv);
    PrepareProgram();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new HomeOfEachCase(home.path()));
    return RUN_ALL_TESTS();
}

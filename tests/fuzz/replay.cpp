// Runs each kept input of a fuzz target through the target's entry point: the target's seeds
// and every input that once made it fail, one case per file (named after the file). A case
// passes when the entry returns; the faults the targets look for end the process (a crash, or
// the target's own abort with the fault on standard error).
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

struct Input {
    std::string name; // the case's name: folder and file, letters and digits only
    QString path;
};

// A case's value is shown as its file, the same from run to run.
void PrintTo(const Input& input, std::ostream* out) {
    *out << input.path.toStdString();
}

std::vector<Input> inputs() {
    std::vector<Input> found;
    for (const QString& folder : QString::fromUtf8(QV_FUZZ_INPUTS).split(QLatin1Char(':'))) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            std::string name = (dir.dirName() + QLatin1Char('_') + file).toStdString();
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '_';
            found.push_back({name, dir.filePath(file)});
        }
    }
    return found;
}

class Replay : public testing::TestWithParam<Input> {};

TEST_P(Replay, RunsThrough) {
    QFile file(GetParam().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << GetParam().path.toStdString();
    const QByteArray bytes = file.readAll();
    std::fprintf(stderr, "replaying %s\n", GetParam().path.toLocal8Bit().constData());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     size_t(bytes.size())),
              0);
}

INSTANTIATE_TEST_SUITE_P(Kept, Replay, testing::ValuesIn(inputs()),
                         [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    LLVMFuzzerInitialize(&argc, &argv);
    return RUN_ALL_TESTS();
}

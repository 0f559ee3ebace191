// Query stages over a large image table: the category stage joining three tables, and the
// photo result that copies whole records with their thumbnails. Run by hand:
//   build/bench/bench_qbe [--benchmark_filter=...]

#include "bench/support/googlebenchmark.h"
#include "bench/support/program.h"
#include "platform/db/connection.h"
#include "platform/db/qbe/qbequery.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDir>

#include <benchmark/benchmark.h>

using namespace qv::db;

namespace {

TableDef table(const QList<FieldDef>& fields, const QString& key) {
    TableDef def;
    def.fields = fields;
    def.indexes.append(primaryKey(key));
    return def;
}

struct Catalogue {
    QString root; // a directory of its own on drive C
    QString foto, category, wanted, answer, photos;

    explicit Catalogue(int images) {
        static int made = 0;
        root = QStringLiteral("C:\\QBE%1\\").arg(++made);
        QDir().mkpath(bench::Program::native(root));
        foto = root + "FOTOINFO.DB";
        category = root + "CATEGORY.DB";
        wanted = root + "QCATEGOR.DB";
        answer = root + "ANSWER.DB";
        photos = root + "QRYFOTO.DB";
        createTable(foto, table({field("Album ID", "A8"), field("Picture Number", "I"),
                                 field("Position", "I"), field("Caption", "A60"),
                                 field("Thumbnail", "G1"), field("Image Width", "I")},
                                "Album ID;Picture Number"));
        createTable(category, table({field("Album ID", "A8"), field("Picture Number", "I"),
                                     field("Category", "A30")},
                                    "Album ID;Picture Number;Category"));
        createTable(wanted, table({field("Category", "A30")}, "Category"));

        Connection c;
        const QString f = c.qualifiedRecordTable(c.attach(foto));
        const QString k = c.qualifiedRecordTable(c.attach(category));
        const QString q = c.qualifiedRecordTable(c.attach(wanted));
        const QByteArray thumb(6000, 'x');
        inTransaction(c, [&] {
            Statement image = c.prepare("INSERT INTO " + f + " VALUES (?, ?, ?, ?, ?, ?)");
            Statement cat = c.prepare("INSERT INTO " + k + " VALUES (?, ?, ?)");
            for (int i = 0; i < images; ++i) {
                const QString album = QString("AAAAA%1").arg(i / 1000, 3, 10, QChar('A'));
                image.bindAll({album, i, i, QString("caption %1").arg(i), thumb, 100 + i % 3000});
                image.step();
                image.reset();
                cat.bindAll({album, i, QString("Category %1").arg(i % 10)});
                cat.step();
                cat.reset();
            }
            c.execute("INSERT INTO " + q + " VALUES ('Category 3')");
        });
    }
};

QStringList block(const QString& table, const QString& field, const QString& example) {
    return {table + "|" + field + "|", "  |" + example + "|", "", ""};
}

void CategoryStage(benchmark::State& state) {
    Catalogue cat(state.range(0));
    QStringList text{"Query", "", ""};
    text += block(cat.category, "Album ID", "Check");
    text += block(cat.category, "Picture Number", "Check");
    text += block(cat.category, "Category", "_Cat");
    text += block(cat.wanted, "Category", "_Cat, not blank");
    text += QStringList{"", "EndQuery", ""};
    for (auto _ : state)
        benchmark::DoNotOptimize(qbe::runQuery(text, cat.answer));
}

void PhotoResult(benchmark::State& state) {
    Catalogue cat(state.range(0));
    QStringList text{"Query", ""};
    text += block(cat.foto, "Album ID", "Check _AID");
    text += block(cat.foto, "Picture Number", "Check _Pic");
    text += block(":BENCH:FOTOINFO.DB", "Album ID", "_AID");
    text += block(":BENCH:FOTOINFO.DB", "Picture Number", "_Pic");
    for (const char* f : {"Position", "Caption", "Thumbnail", "Image Width"})
        text += block(":BENCH:FOTOINFO.DB", f, "Check");
    text += QStringList{"", "EndQuery", ""};
    Session::instance().removeAlias("BENCH");
    Session::instance().addAlias("BENCH", cat.root);
    for (auto _ : state)
        benchmark::DoNotOptimize(qbe::runQuery(text, cat.photos));
}

} // namespace

BENCHMARK(CategoryStage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PhotoResult)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    bench::runGoogleBenchmarks(argc, argv);
    return program.exitStatus(true);
}

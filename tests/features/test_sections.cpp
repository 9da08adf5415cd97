/*
 * Runs Qt Test checks on how a SectionModel shows a CatalogueList, which picture addresses
 * ImageUtils accepts, and how MoreBelowHint fades out. The model tests put entries in a list,
 * attach it with setSource, then change the search text or replace the list and compare the titles
 * the model gives out. Where the way of changing matters too, a mirror list fed by the model's
 * signals must end equal to those titles. Mirror and spies are attached after the first load, so
 * only later changes are recorded.
 */
#include "features/catalogue/catalogue_list.h"
#include "features/packs/image_utils.h"
#include "features/home/more_below_hint.h"
#include "features/catalogue/section_model.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace mosswick;

namespace {

// Ids count up from 1 in title order, so they are unique within one list, but two lists built here
// reuse the same ids for different titles. Tests that depend on matching by id use cards instead.
CatalogueEntries entries(const QStringList &titles)
{
    CatalogueEntries list;
    qint64 id = 1;
    for (const QString &title : titles)
        list.append(CatalogueEntry{id++, title, QStringLiteral("1.0"), QString(), QString()});
    return list;
}

// Cards as "id:title", for lists whose ids matter.
CatalogueEntries cards(const QStringList &specs)
{
    CatalogueEntries list;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        // A spec needs its colon, since parts.at(1) has no fallback. Only the piece between the
        // first and second colon becomes the title: "7:x:y" would give id 7 and title "x". An id
        // that is not a number becomes 0.
        list.append(CatalogueEntry{parts.at(0).toLongLong(), parts.at(1), QStringLiteral("1.0"), QString(), QString(), QString()});
    }
    return list;
}

// Reads through index and data, the way a view does, so it checks the model's public answers and
// not its internal list.
QStringList shownTitles(const SectionModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles << model.data(model.index(row), SectionModel::TitleRole).toString();
    return titles;
}

// Keeps mirror in step with the rows the model says it removes and inserts: it ends equal to the
// shown titles only when every change was announced as a row move, not a reset.
void followRowMoves(SectionModel &model, QStringList &mirror)
{
    // Both ends of the range are inclusive, hence the + 1: removing rows 2 to 4 calls remove(2,
    // 3). The mirror is captured by reference and must still exist whenever the model sends a
    // signal.
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                     [&mirror](const QModelIndex &, int first, int last) { mirror.remove(first, last - first + 1); });
    // rowsInserted arrives once the rows are in the model, so their titles can be read at once.
    // This works only if the model's rows match its signals at each step; changing all rows first
    // and announcing later would copy wrong titles.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&model, &mirror](const QModelIndex &, int first, int last) {
                         // Ascending order matters: each insert makes the position for the next
                         // row valid.
                         for (int row = first; row <= last; ++row)
                             mirror.insert(row, model.data(model.index(row), SectionModel::TitleRole).toString());
                     });
}

} // namespace

// Qt Test runs a slot once for each row its matching _data slot adds. Lists and models are local
// to the slot, so no row sees another's state.
class TestSections : public QObject
{
    Q_OBJECT
private slots:
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // These must stay the same titles, in the same order, as the list in filter(), which also
        // expects a full count of 5.
        const QStringList all{"Color Grade", "Film Burn", "colour wheel", "GRADE pack", "Chloé Glow"};
        QTest::newRow("empty shows all in order") << "" << all;
        QTest::newRow("capitals match any case") << "GRADE" << QStringList{"Color Grade", "GRADE pack"};
        QTest::newRow("lower case matches capitals") << "film" << QStringList{"Film Burn"};
        QTest::newRow("substring in the middle") << "olo" << QStringList{"Color Grade", "colour wheel"};
        // Passes only if case folding covers É and é; folding A to Z alone would find nothing.
        QTest::newRow("non-ASCII letters") << "CHLOÉ" << QStringList{"Chloé Glow"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        CatalogueList list;
        list.replace(entries({"Color Grade", "Film Burn", "colour wheel", "GRADE pack", "Chloé Glow"}));
        SectionModel model;
        model.setSource(&list);
        model.filter(text);
        QCOMPARE(shownTitles(model), shown);
        // fullCount is the size of the source list whatever the search: it stays 5 even in the "no
        // match" row, where nothing is shown.
        QCOMPARE(model.fullCount(), 5);
        // Clearing the box brings every card back in catalogue order.
        model.filter(QString());
        QCOMPARE(model.count(), 5);
    }

    // Typing and deleting in the search box removes and inserts rows; the model is never reset,
    // and the row signals alone carry a view from one result to the next.
    void keystrokesMoveRowsWithoutReset_data()
    {
        // One row is a whole series of texts typed into the same model, because which rows must be
        // removed or inserted depends on the result before.
        QTest::addColumn<QStringList>("texts");
        // Covers steps that change nothing as well as steps that narrow: "gr" and "gra" show the
        // same three titles, then "grad" drops "Grain".
        QTest::newRow("typing a word") << QStringList{"g", "gr", "gra", "grad", "grade"};
        QTest::newRow("deleting back to nothing") << QStringList{"grade", "grad", "gr", "g", ""};
        // The middle step empties the model and the next one refills it, still without a reset.
        QTest::newRow("no match and back") << QStringList{"glow", "glowz", "glow", ""};
        // "burn" and "c" have no title in common, so that step has to remove every shown row and
        // insert four others.
        QTest::newRow("changing the word") << QStringList{"burn", "c", "o", "e", "wheel", "a"};
        QTest::newRow("select-all and retype") << QStringList{"grade", "f", "fi", ""};
    }
    void keystrokesMoveRowsWithoutReset()
    {
        QFETCH(QStringList, texts);
        const QStringList all{"Color Grade", "Film Burn", "colour wheel", "GRADE pack", "Chloé Glow", "Grain", "Burnt Glow", "Fade"};
        CatalogueList list;
        list.replace(entries(all));
        SectionModel model;
        model.setSource(&list);
        // Checks the model's consistency as its signals arrive and reports a violation as a
        // failure of the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList mirror = shownTitles(model);
        followRowMoves(model, mirror);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        for (const QString &text : texts) {
            model.filter(text);
            // The expected result is worked out separately from the model. An empty text is
            // contained in every title, so it gives back the full list.
            QStringList expected;
            for (const QString &title : all) {
                if (title.toLower().contains(text.toLower()))
                    expected << title;
            }
            QCOMPARE(shownTitles(model), expected);
            // The check before this one proves the final rows; this one proves that the signals
            // described each step towards them.
            QCOMPARE(mirror, expected);
            QCOMPARE(model.count(), expected.size());
        }
        QCOMPARE(resets.count(), 0);
    }

    void onlyTheTitleIsSearched()
    {
        CatalogueList list;
        // The search word fills the three fields after the title but is not in the title, so a
        // search that looked at them would show one card.
        list.replace({CatalogueEntry{1, "Alpha", "grade", "grade.zip", "grade.png"}});
        SectionModel model;
        model.setSource(&list);
        model.filter(QStringLiteral("grade"));
        QCOMPARE(model.count(), 0);
    }

    // The card reads the download size and a pack's description from the model; a new size of
    // a shown item reaches its card in place.
    void sizeAndDescriptionRoles()
    {
        const Pack pack = Pack::fromJson({{"id", 4}, {"title", "Warm"}, {"imageDesc", "Film looks"}, {"size", 2048}}, ItemKind::Pack);
        CatalogueList list;
        list.replace({pack});
        SectionModel model;
        model.setSource(&list);
        // QML delegates bind to these names, so renaming a role in the model breaks the cards
        // without a compile error.
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.value(SectionModel::SizeRole), QByteArray("size"));
        QCOMPARE(roles.value(SectionModel::ImageDescRole), QByteArray("imageDesc"));
        QCOMPARE(model.data(model.index(0), SectionModel::SizeRole).toLongLong(), 2048);
        QCOMPARE(model.data(model.index(0), SectionModel::ImageDescRole).toString(), QStringLiteral("Film looks"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The copy differs from the shown entry in size alone, so the replacement must be matched
        // to the existing row and announced by a single dataChanged.
        CatalogueEntry bigger = pack;
        bigger.size = 4096;
        list.replace({bigger});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(model.index(0), SectionModel::SizeRole).toLongLong(), 4096);
    }

    // With no search text the model follows its source: it is attached to an empty list and shows
    // the cards as soon as they arrive.
    void newListWhileSearchIsEmpty()
    {
        CatalogueList list;
        SectionModel model;
        model.setSource(&list);
        QCOMPARE(model.count(), 0);
        list.replace(entries({"One", "Two"}));
        QCOMPARE(shownTitles(model), (QStringList{"One", "Two"}));
    }


    // A list over a shown one (the server's catalogue over the stored one) keeps the cards of the
    // items in both, takes their new values, and removes and inserts only the rest; lists that
    // cannot be matched by id are shown anew.
    void newListOverAShownOneInPlace_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("inPlace");
        // Counts dataChanged signals, not a range of rows: "renamed" alters two neighbouring rows
        // and expects 2, so each row is announced by itself. The value is not checked where
        // inPlace is false.
        QTest::addColumn<int>("changed");
        QTest::newRow("same items") << QStringList{"1:a", "2:b"} << QStringList{"1:a", "2:b"} << true << 0;
        QTest::newRow("renamed") << QStringList{"1:a", "2:b", "3:c"} << QStringList{"1:a", "2:B", "3:C"} << true << 2;
        // Row 1 goes and a new row 2 comes, while the cards with ids 1 and 3 stay untouched, so no
        // dataChanged is expected.
        QTest::newRow("one gone, one new") << QStringList{"1:a", "2:b", "3:c"} << QStringList{"1:a", "3:c", "4:d"} << true << 0;
        QTest::newRow("new first and between") << QStringList{"2:b", "4:d"} << QStringList{"1:a", "2:b", "3:c", "4:d", "5:e"}
                                               << true << 0;
        QTest::newRow("all different") << QStringList{"1:a", "2:b"} << QStringList{"3:c", "4:d", "5:e"} << true << 0;
        QTest::newRow("shorter") << QStringList{"1:a", "2:b", "3:c", "4:d"} << QStringList{"2:b2"} << true << 1;
        // The ids are the same, but keeping the cards would mean moving them, and the mirror
        // follows only removals and insertions. One reset is expected instead.
        QTest::newRow("reordered") << QStringList{"1:a", "2:b", "3:c"} << QStringList{"3:c", "1:a", "2:b"} << false << 0;
        QTest::newRow("an id twice in the new list") << QStringList{"1:a", "2:b"} << QStringList{"1:a", "1:b"} << false << 0;
        QTest::newRow("an id twice in the shown list") << QStringList{"1:a", "1:b"} << QStringList{"1:a", "2:b"} << false << 0;
    }
    void newListOverAShownOneInPlace()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, inPlace);
        QFETCH(int, changed);
        CatalogueList list;
        list.replace(cards(before));
        SectionModel model;
        model.setSource(&list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList mirror = shownTitles(model);
        followRowMoves(model, mirror);
        // followRowMoves handles only removed and inserted rows, so new titles on kept rows have
        // to reach the mirror from here.
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &first, const QModelIndex &last) {
            for (int row = first.row(); row <= last.row(); ++row)
                mirror[row] = model.data(model.index(row), SectionModel::TitleRole).toString();
        });
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        list.replace(cards(after));
        QCOMPARE(model.shown(), cards(after));
        QCOMPARE(resets.count(), inPlace ? 0 : 1);
        // A reset carries no row signals, so after one the mirror still holds the old titles and
        // cannot be compared.
        if (inPlace) {
            QCOMPARE(mirror, shownTitles(model));
            QCOMPARE(changes.count(), changed);
        }
        // The section goes on from the new list: a search filters it.
        model.filter(after.first().section(QLatin1Char(':'), 1));
        // The search text is the first card's own title, so that card must be found and, as
        // catalogue order is kept, come first. The lower bound leaves room for other titles that
        // contain the same text.
        QVERIFY(model.count() >= 1);
        QCOMPARE(model.shown().first(), cards(after).first());
    }

    void newListWhileSearchIsPresent()
    {
        CatalogueList list;
        list.replace(entries({"Glow One", "Burn"}));
        SectionModel model;
        model.setSource(&list);
        model.filter(QStringLiteral("glow"));
        // A refresh empties the full list (busy indicator) but keeps the shown result...
        list.replace({});
        QCOMPARE(model.fullCount(), 0);
        QCOMPARE(shownTitles(model), QStringList{"Glow One"});
        list.replace(entries({"Glow Two", "Glow Three", "Other"}));
        QCOMPARE(model.fullCount(), 3);
        // The old result stays although two titles in the new list match "glow": during a search a
        // new list alters the full count, not the shown rows.
        QCOMPARE(shownTitles(model), QStringList{"Glow One"});
        // ...until the search text changes next.
        model.filter(QStringLiteral("glow t"));
        // The new text must be applied to the new full list. Narrowing the rows on display would
        // leave nothing, as "Glow One" does not contain "glow t".
        QCOMPARE(shownTitles(model), (QStringList{"Glow Two", "Glow Three"}));
    }

    void getNetworkImage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QUrl>("expected");
        const QUrl placeholder = ImageUtils::placeholder();
        QTest::newRow("empty") << "" << placeholder;
        QTest::newRow("relative path on the host")
            << "http://img.test/banners/a.png" << QUrl("http://img.test/banners/a.png");
        QTest::newRow("full address replaces the prefix")
            << "http://img.test/https://cdn.test/b.png" << QUrl("https://cdn.test/b.png");
        // With several full addresses in one string, everything before the last https is dropped,
        // including the earlier full address.
        QTest::newRow("the last https wins")
            << "http://img.test/https://a.test/https://b.test/c.png" << QUrl("https://b.test/c.png");
        QTest::newRow("https at the very start is kept whole")
            << "https://a.test/x.png" << QUrl("https://a.test/x.png");
        QTest::newRow("relative result") << "banners/a.png" << placeholder;
        // An opening bracket starts an IPv6 host; without the closing one QUrl finds the address
        // invalid, which leads to the placeholder.
        QTest::newRow("unclosed bracket in the host")
            << "http://img.test/https://[cdn.test/b.png" << placeholder;
    }
    void getNetworkImage()
    {
        QFETCH(QString, address);
        QFETCH(QUrl, expected);
        QCOMPARE(ImageUtils().getNetworkImage(address), expected);
    }

    // Banners come from the image host alone: a full address elsewhere in the catalogue, however
    // it is spelled, gives the placeholder.
    void bannerSource_data()
    {
        QTest::addColumn<QString>("imageHost");
        QTest::addColumn<QString>("bannerImage");
        QTest::addColumn<QUrl>("expected");
        const QUrl placeholder = ImageUtils::placeholder();
        const QString host = QStringLiteral("https://img.test");
        QTest::newRow("path on the image host") << host << "banners/a.png" << QUrl("https://img.test/banners/a.png");
        QTest::newRow("full address on the image host") << host << "https://img.test/b.png" << QUrl("https://img.test/b.png");
        // 443 is the default port of https, so this is the same host as one written without a
        // port. The result keeps the port as given.
        QTest::newRow("image host with its default port") << host << "https://img.test:443/b.png" << QUrl("https://img.test:443/b.png");
        // QUrl lower-cases host names, so the comparison must ignore their case and the expected
        // address is in small letters.
        QTest::newRow("image host in capitals") << host << "https://IMG.test/b.png" << QUrl("https://img.test/b.png");
        QTest::newRow("full address elsewhere") << host << "https://cdn.test/b.png" << placeholder;
        // Joined to the image host, this path holds a second https address, the form that
        // getNetworkImage resolves to the inner one. A banner must not follow it there.
        QTest::newRow("address elsewhere in the middle") << host << "x/https://cdn.test/b.png" << placeholder;
        // The address begins with the full text of the image host, so comparing prefixes is not
        // enough; the parsed host has to be equal.
        QTest::newRow("image host's name inside another host") << host << "https://img.test.cdn.test/b.png" << placeholder;
        // What stands before the @ is a user name; the host is the part after it.
        QTest::newRow("image host as user name") << host << "https://img.test@cdn.test/b.png" << placeholder;
        QTest::newRow("image host on another port") << host << "https://img.test:8443/b.png" << placeholder;
        QTest::newRow("plain http on a host with a port")
            << "http://127.0.0.1:8080" << "banners/a.png" << QUrl("http://127.0.0.1:8080/banners/a.png");
        QTest::newRow("https where the image host is http")
            << "http://127.0.0.1:8080" << "https://127.0.0.1:8080/a.png" << placeholder;
        QTest::newRow("other port of a local image host")
            << "http://127.0.0.1:8080" << "https://127.0.0.1:9/a.png" << placeholder;
        QTest::newRow("no banner") << host << "" << placeholder;
        QTest::newRow("blank banner") << host << "  " << placeholder;
    }
    void bannerSource()
    {
        QFETCH(QString, imageHost);
        QFETCH(QString, bannerImage);
        QFETCH(QUrl, expected);
        const QByteArray saved = qgetenv("MOSSWICK_IMAGE_BASE");
        // QCOMPARE returns from the slot when it fails, so the variable is put back by a guard and
        // not by a last statement.
        const auto restore = qScopeGuard([saved] { qputenv("MOSSWICK_IMAGE_BASE", saved); });
        qputenv("MOSSWICK_IMAGE_BASE", imageHost.toUtf8());
        // The rows use two different bases in one process, so imageBase must read the variable on
        // each call and not keep its first value.
        QCOMPARE(ImageUtils::imageBase(), imageHost);
        QCOMPARE(ImageUtils().bannerSource(bannerImage), expected);
    }

    void placeholderIsBundled()
    {
        QVERIFY(ImageUtils::placeholder().scheme() == QLatin1String("qrc"));
        // A qrc address and a resource file name share the path and differ in the prefix, which is
        // ":" for QFile. This proves the picture is built into the program, not just named.
        QVERIFY(QFile::exists(QLatin1Char(':') + ImageUtils::placeholder().path()));
    }

    // The rows fit the distance left below, divided by 100 and held between 0 and 1: 1000 - 950 =
    // 50 gives 0.5, a list with 60 left gives 0.6, and 1000 - 1040 = -40 gives 0.
    void hintOpacity_data()
    {
        QTest::addColumn<double>("maxExtent");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("opacity");
        QTest::newRow("fits without scrolling") << 0.0 << 0.0 << 0.0;
        QTest::newRow("at the top") << 1000.0 << 0.0 << 1.0;
        QTest::newRow("100 px from the end") << 1000.0 << 900.0 << 1.0;
        QTest::newRow("50 px from the end") << 1000.0 << 950.0 << 0.5;
        QTest::newRow("at the end") << 1000.0 << 1000.0 << 0.0;
        QTest::newRow("short list at its top") << 60.0 << 0.0 << 0.6;
        QTest::newRow("overscrolled past the end") << 1000.0 << 1040.0 << 0.0;
    }
    void hintOpacity()
    {
        QFETCH(double, maxExtent);
        QFETCH(double, pixels);
        QFETCH(double, opacity);
        // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at 0, so
        // the rows expecting 0.0 need an exact zero.
        QCOMPARE(MoreBelowHint::opacity(maxExtent, pixels), opacity);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would not be compiled in.
QTEST_MAIN(TestSections)
#include "test_sections.moc"

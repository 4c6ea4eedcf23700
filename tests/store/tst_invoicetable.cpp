/*
 * Checks the invoice table store against a real SQLite file under a test prefix. It covers
 * creating the folder, the Fatura table, its indexes and options, and leaving a table of another
 * layout alone. It also covers open failures, connection settings, cutting strings to field sizes,
 * key lookups and stores, nested write transactions with the change listener, refused writes,
 * deleting transferred records, and cutToCharacters. Started builds what start-up builds, and
 * Opened adds an open InvoiceTable on top of it, so each test takes the state it needs.
 */
#include "StoreTestSupport.h"
#include "TestPrefix.h"

#include "platform/Error.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSchema.h"

#include <QFile>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;

class InvoiceTableTest : public QObject
{
    Q_OBJECT

private:
    // A prefix with the data folder made and the table created, as start-up does.
    struct Started
    {
        // Declared first, and Opened's table belongs to the derived part, so the prefix is built
        // before everything else and destroyed after the file path and the table.
        TestPrefix prefix;
        QString file;
        Started()
        {
            // The folder has to exist first: CreateInvoiceTable throws when it is missing, as
            // firstStartCreatesFolderAndTable shows.
            platform::ensureFolder(DataFolder);
            CreateInvoiceTable(DataFolder);
            file = invoiceTableFile(DataFolder);
        }
    };

    // ... and the program's table open on it (closed before the prefix goes).
    struct Opened : Started
    {
        InvoiceTable table;
        Opened()
        {
            table.setFolder(DataFolder);
            // open() needs the folder set beforehand; without one it throws, as openFailures
            // shows.
            table.open();
        }
    };

private slots:
    void firstStartCreatesFolderAndTable()
    {
        TestPrefix prefix;
        const QString file = invoiceTableFile(DataFolder);
        // The file is the lower-case fatura.db in the data folder on the prefix's drive C, while
        // the table inside it is named Fatura.
        QCOMPARE(file, prefix.onDriveC(QStringLiteral("vorn/tolmar/data/fatura.db")));
        // The engine does not make folders: start-up creates the chain first.
        QVERIFY_THROWS_EXCEPTION(Error, CreateInvoiceTable(DataFolder));

        platform::ensureFolder(DataFolder);
        CreateInvoiceTable(DataFolder);
        QVERIFY(QFile::exists(file));

        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        QVERIFY(table.isOpen());
        // An empty table has no match, and findByKey reports that as 0 rather than as an error.
        QCOMPARE(table.findByKey(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")), 0);
    }

    void createdTableHasFieldsIndexesAndOptions()
    {
        Started s;
        TestConnection c(s.file);
        // SQLite's LIKE ignores ASCII case, so the table is found under any spelling, and the
        // comparison then checks the exact stored name.
        QCOMPARE(c.value(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'fatura'"))
                     .toString(),
            QStringLiteral("Fatura"));

        // cid, name, type, notnull, dflt_value, pk
        const QStringList expected = {
            QStringLiteral("ID INTEGER"), QStringLiteral("VornID INTEGER"), QStringLiteral("VornType INTEGER"),
            QStringLiteral("Company VARCHAR(30)"), QStringLiteral("TaxID VARCHAR(20)"),
            QStringLiteral("eMail VARCHAR(20)"), QStringLiteral("AccountNo VARCHAR(20)"),
            QStringLiteral("InvoiceNo VARCHAR(20)"), QStringLiteral("InvoiceDate VARCHAR(10)"),
            QStringLiteral("InvoiceType VARCHAR(10)"), QStringLiteral("RoundType VARCHAR(10)"),
            QStringLiteral("InvoiceTotal DOUBLE"), QStringLiteral("DistributionList TEXT"),
            QStringLiteral("DrugList TEXT"),
        };
        QStringList fields;
        // table_info returns one row per column in declaration order, so the comparison also fixes
        // the order of the columns.
        for (const QVariantList &row : c.rows(QStringLiteral("PRAGMA table_info(Fatura)"))) {
            fields << row[1].toString() + QLatin1Char(' ') + row[2].toString();
            QCOMPARE(row[3].toInt(), 0);       // not required
            QVERIFY(row[4].isNull());          // no default
            // Only ID belongs to the primary key; every other column reports pk 0.
            QCOMPARE(row[5].toInt(), row[1].toString() == QLatin1String("ID") ? 1 : 0);
        }
        QCOMPARE(fields, expected);
        // With AUTOINCREMENT the IDs of deleted rows are never handed out again, which
        // storeOfVanishedRowKeepsTheData and the repair tests rely on.
        QVERIFY(c.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Fatura'"))
                    .toString()
                    .contains(QLatin1String("AUTOINCREMENT")));

        // seq, name, unique, origin, partial
        QMap<QString, bool> unique;
        // Only the file written by CreateInvoiceTable is read here, so the IndexList that
        // connectionSettings finds after open() is not expected among these indexes.
        for (const QVariantList &row : c.rows(QStringLiteral("PRAGMA index_list(Fatura)")))
            unique[row[1].toString()] = row[2].toBool();
        // QMap sorts by name, so the order in which index_list returns the indexes does not
        // matter.
        QCOMPARE(unique.keys(), (QStringList{QStringLiteral("Index1"), QStringLiteral("Index2")}));
        QCOMPARE(unique.values(), (QList<bool>{false, false}));

        const auto keyColumns = [&](const QString &index) {
            QStringList columns; // name desc collation, key columns only
            // index_xinfo rows are seqno, cid, name, desc, coll and key; the key flag in column 5
            // leaves out the trailing rowid entry.
            for (const QVariantList &row : c.rows(QStringLiteral("PRAGMA index_xinfo(%1)").arg(index))) {
                if (row[5].toBool())
                    columns << QStringLiteral("%1 %2 %3").arg(row[2].toString(), row[3].toString(), row[4].toString());
            }
            return columns;
        };
        // Every key column is ascending with BINARY collation, which is why findByKey is
        // case-sensitive in readerStoresByKey.
        QCOMPARE(keyColumns(QStringLiteral("Index1")),
            (QStringList{QStringLiteral("Company 0 BINARY"), QStringLiteral("InvoiceDate 0 BINARY"),
                QStringLiteral("InvoiceNo 0 BINARY")}));
        QCOMPARE(keyColumns(QStringLiteral("Index2")),
            (QStringList{QStringLiteral("VornType 0 BINARY"), QStringLiteral("VornID 0 BINARY")}));

        // For a table of another layout this comes back empty, as
        // tableOfOtherStructureIsLeftUntouched checks.
        const std::optional<InvoiceTableOptions> options = readInvoiceTableOptions(DataFolder);
        QVERIFY(options);
        QCOMPARE(*options, invoiceTableOptions());
        QCOMPARE(options->languageId, 0);
        QCOMPARE(options->sortId, 0);
        QCOMPARE(options->userVersion, QStringLiteral("1.0"));
        QVERIFY(!options->encrypted);
        QVERIFY(options->password.isEmpty());
        QVERIFY(options->description.isEmpty());
        QCOMPARE(options->memoBlockSize, 512);
        QVERIFY(options->fullTextFields.isEmpty());
        // The word and character sets are checked by their size and a few members at their edges
        // rather than in full.
        QCOMPARE(options->stopWords.size(), 22);
        QCOMPARE(options->stopWords.first(), QStringLiteral("A"));
        QCOMPARE(options->stopWords.last(), QStringLiteral("WILL"));
        QCOMPARE(options->spaceCharacters.size(), 45);
        QVERIFY(options->spaceCharacters.contains('\x01') && options->spaceCharacters.contains(' ')
            && options->spaceCharacters.contains('`') && !options->spaceCharacters.contains('_'));
        QCOMPARE(options->includeCharacters.size(), 190);
        QVERIFY(options->includeCharacters.contains('_') && options->includeCharacters.contains('\xfe')
            && !options->includeCharacters.contains('\xff') && !options->includeCharacters.contains(' '));
    }

    void secondCreateChangesNothing()
    {
        Started s;
        {
            // The block closes the table before any snapshot is taken, and the stored row makes
            // the snapshot cover data as well as schema.
            InvoiceTable table;
            table.setFolder(DataFolder);
            table.open();
            table.store(sampleInvoice(1));
        }
        // schema_version rises with every schema change, so dropping and re-creating even an
        // identical object would make the two snapshots differ.
        const auto snapshot = [&] {
            TestConnection c(s.file);
            return c.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"))
                + c.rows(QStringLiteral("SELECT * FROM Fatura")) + c.rows(QStringLiteral("SELECT * FROM FaturaOptions"))
                + c.rows(QStringLiteral("PRAGMA schema_version"));
        };
        const auto before = snapshot();
        CreateInvoiceTable(DataFolder);
        QCOMPARE(snapshot(), before);
    }

    void tableOfOtherStructureIsLeftUntouched_data()
    {
        QTest::addColumn<QString>("createSql");
        // Three columns, like the other layout, so the three-value INSERT below fits both.
        QTest::newRow("older layout") << QStringLiteral(
            "CREATE TABLE Fatura (ID INTEGER PRIMARY KEY, Company VARCHAR(20), InvoiceNo VARCHAR(10))");
        // SQLite table names ignore case, so FATURA already takes the name Fatura.
        QTest::newRow("name in other case") << QStringLiteral("CREATE TABLE FATURA (Kod INTEGER, Ad TEXT, Tutar DOUBLE)");
    }

    void tableOfOtherStructureIsLeftUntouched()
    {
        QFETCH(QString, createSql);
        TestPrefix prefix;
        platform::ensureFolder(DataFolder);
        const QString file = invoiceTableFile(DataFolder);
        const auto snapshot = [&] {
            TestConnection c(file);
            return c.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        };
        {
            TestConnection c(file);
            QSqlQuery q(c.db());
            QVERIFY(q.exec(createSql));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO Fatura VALUES (7, 'eski', 'kayıt')")));
        }
        const auto before = snapshot();
        CreateInvoiceTable(DataFolder);
        QCOMPARE(snapshot(), before);
        // No options are written for a table of another layout.
        QVERIFY(!readInvoiceTableOptions(DataFolder));

        // It still opens; what its columns cannot serve fails with the engine's message.
        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        // The key columns are missing, so the lookup query fails and the engine's error arrives as
        // Error.
        QVERIFY_THROWS_EXCEPTION(Error, table.findByKey(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
        table.close();
        QCOMPARE(snapshot(), before); // not even the list index was added
    }

    void openFailures()
    {
        Started s;
        InvoiceTable table;
        QVERIFY_THROWS_EXCEPTION(Error, table.open()); // no folder yet
        // Without a folder nothing touches a file in the working directory.
        QVERIFY_THROWS_EXCEPTION(Error, CreateInvoiceTable(QString()));
        QVERIFY_THROWS_EXCEPTION(Error, repairInvoiceTable(QString()));
        QVERIFY_THROWS_EXCEPTION(Error, readInvoiceTableOptions(QString()));
        QVERIFY(!QFile::exists(QStringLiteral("fatura.db")));
        // A folder that does not exist: open() fails, the table stays closed, and no file is
        // created there.
        table.setFolder(QStringLiteral("c:\\vorn\\tolmar\\yok\\"));
        QVERIFY_THROWS_EXCEPTION(Error, table.open());
        QVERIFY(!table.isOpen());
        QVERIFY(!QFile::exists(invoiceTableFile(table.folder()))); // not created by opening
        // store() on a table that is not open throws as well.
        QVERIFY_THROWS_EXCEPTION(Error, table.store(sampleInvoice(1)));
    }

    void connectionSettings()
    {
        Started s;
        InvoiceTable first;
        InvoiceTable second;
        first.setFolder(DataFolder);
        second.setFolder(DataFolder);
        first.open();
        second.open();
        // Two tables on the same file need distinct connection names, because Qt keys its database
        // connections by name.
        QVERIFY(first.database().connectionName() != second.database().connectionName());
        QSqlQuery q(first.database());
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        // The rollback journal is deleted at the end of each transaction, and synchronous FULL (2)
        // syncs on every commit.
        QCOMPARE(q.value(0).toString(), QStringLiteral("delete"));
        QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2); // FULL
        // This is the list's query, filtering on VornType and sorting by the Index1 key; the plan
        // must use IndexList and need no temporary B-tree for the ORDER BY.
        QVERIFY(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT ID FROM Fatura WHERE VornType = 4 "
                                      "ORDER BY Company, InvoiceDate, InvoiceNo")));
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + QLatin1Char('\n');
        QVERIFY2(plan.contains(QLatin1String("IndexList")) && !plan.contains(QLatin1String("TEMP B-TREE")),
            qPrintable(plan));
    }

    void stringsAreCutToFieldSizes_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("stored");
        const QString latin = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"); // 31
        // Company is VARCHAR(30), so 35 letters keep only their first 30.
        QTest::newRow("35 letters") << latin + QStringLiteral("5678") << latin.left(30);
        const QString turkish = QStringLiteral("ÇĞİÖŞÜçğıöşü"); // 12 characters, 24 bytes in UTF-8
        // 36 Turkish letters take 72 bytes in UTF-8, yet they are cut to 30 characters, not to 30
        // bytes.
        QTest::newRow("Turkish letters") << turkish + turkish + turkish << QString(turkish + turkish + turkish).left(30);
        QTest::newRow("exactly 30") << latin.left(30) << latin.left(30);
        const QString pair = QStringLiteral("\U0001F48A"); // one character, two UTF-16 units
        // 29 letters and two pairs make 31 characters in 33 UTF-16 units; the cut keeps 30
        // characters and does not split a pair.
        QTest::newRow("pair at the border") << latin.left(29) + pair + pair << latin.left(29) + pair;
        // 31 pairs (62 units) become 30 pairs (60 units), because characters are counted and not
        // units.
        QTest::newRow("pairs only") << QString(pair).repeated(31) << QString(pair).repeated(30);
        QTest::newRow("empty") << QString() << QString();
    }

    void stringsAreCutToFieldSizes()
    {
        QFETCH(QString, company);
        QFETCH(QString, stored);
        Opened s;
        InvoiceTable &table = s.table;
        InvoiceRecord record = sampleInvoice(3);
        record.company = company;
        // InvoiceDate is VARCHAR(10), so only the first 10 characters are kept and the time part
        // is dropped.
        record.invoiceDate = QStringLiteral("2024-03-01T10:00");
        // 25 characters go into the 20 of InvoiceNo; Ş counts as one, so the second group is cut
        // after 01234.
        record.invoiceNo = QStringLiteral("ŞEL-0123456789-0123456789");
        const qint64 id = table.store(record);
        const std::optional<InvoiceRecord> back = table.record(id);
        QVERIFY(back);
        QCOMPARE(back->company, stored);
        QCOMPARE(back->invoiceDate, QStringLiteral("2024-03-01"));
        QCOMPARE(back->invoiceNo, QStringLiteral("ŞEL-0123456789-01234"));
        // The engine itself counts characters.
        QSqlQuery q(table.database());
        QVERIFY(q.exec(QStringLiteral("SELECT length(Company) FROM Fatura")) && q.next());
        // SQLite's length() counts the characters of text, which matches toUcs4 code points and
        // not the QString's UTF-16 size.
        QCOMPARE(q.value(0).toInt(), int(stored.toUcs4().size()));
        q.finish();
        // The key is cut the same way, so the full text finds the record.
        QCOMPARE(table.findByKey(company, record.invoiceDate, record.invoiceNo), id);
    }

    void readerStoresByKey()
    {
        Opened s;
        InvoiceTable &table = s.table;
        InvoiceRecord first = sampleInvoice(1);
        // A second record, so the lookups below must tell two different keys apart.
        const qint64 otherId = table.store(sampleInvoice(2));

        // The reader's steps: find by key, overwrite when found, else append.
        const auto importInvoice = [&](InvoiceRecord r) {
            // findByKey gives 0 when no row matches, so store() appends; with a found ID, store()
            // overwrites that row and returns the same ID.
            r.id = table.findByKey(r.company, r.invoiceDate, r.invoiceNo);
            return table.store(r);
        };
        const qint64 id = importInvoice(first);
        first.invoiceTotal = 99.5;
        // A pipe and a CR LF in the drug list have to come back unchanged.
        first.drugList = QStringLiteral("tek satır|\r\n");
        QCOMPARE(importInvoice(first), id);
        QSqlQuery q(QStringLiteral("SELECT count(*) FROM Fatura"), table.database());
        QVERIFY(q.next());
        // Still two rows, because the second import overwrote the first instead of adding a row.
        QCOMPARE(q.value(0).toInt(), 2);
        q.finish();
        QVERIFY(sameContent(*table.record(id), first));
        QVERIFY(table.findByKey(first.company, first.invoiceDate, first.invoiceNo) != otherId);

        // Case-sensitive key; a missing key is 0.
        QCOMPARE(table.findByKey(first.company.toUpper(), first.invoiceDate, first.invoiceNo), 0);
        QCOMPARE(table.findByKey(first.company, first.invoiceDate, QStringLiteral("yok")), 0);

        // Equal keys: the first in index order is the lowest ID.
        const qint64 duplicate = table.store(first);
        QVERIFY(duplicate > id);
        // Among equal keys the lowest ID is found; once it is deleted, the duplicate is found
        // instead.
        QCOMPARE(table.findByKey(first.company, first.invoiceDate, first.invoiceNo), id);
        table.deleteRecord(id);
        QCOMPARE(table.findByKey(first.company, first.invoiceDate, first.invoiceNo), duplicate);
        QVERIFY(!table.record(id));
    }

    void storeOfVanishedRowKeepsTheData()
    {
        Opened s;
        InvoiceTable &table = s.table;
        InvoiceRecord r = sampleInvoice(5);
        r.id = table.store(r);
        table.deleteRecord(r.id); // e.g. deleted by the host in between
        // The ID no longer exists, so store() appends under a new, higher ID instead of failing or
        // reusing the old one, and the fields stay intact.
        const qint64 newId = table.store(r);
        QVERIFY(newId > r.id);
        QVERIFY(sameContent(*table.record(newId), r));
    }

    void writeTransactions()
    {
        Opened s;
        InvoiceTable &table = s.table;
        int changes = 0;
        // The listener counts change notices: one per store() outside a transaction, and one per
        // committed outermost transaction.
        table.setChangeListener([&] { ++changes; });

        table.store(sampleInvoice(1));
        QCOMPARE(changes, 1);
        {
            InvoiceTable::WriteTransaction t(table);
            for (int n = 2; n <= 5; ++n)
                table.store(sampleInvoice(n));
            QCOMPARE(changes, 1); // one refresh per commit, not per record
            t.commit();
        }
        // The notice came with the outer commit, once for all four records.
        QCOMPARE(changes, 2);
        {
            InvoiceTable::WriteTransaction t(table);
            table.store(sampleInvoice(6));
            {
                // Inner transactions nest inside the outer one: one left without commit undoes
                // only its own store (invoice 7), and one committed keeps its store (8) for the
                // outer commit.
                InvoiceTable::WriteTransaction inner(table);
                table.store(sampleInvoice(7));
            } // inner rolled back alone
            {
                InvoiceTable::WriteTransaction inner(table);
                table.store(sampleInvoice(8));
                inner.commit();
            }
            t.commit();
        }
        // A single notice for the outer commit, even with an inner rollback inside it.
        QCOMPARE(changes, 3);
        {
            InvoiceTable::WriteTransaction t(table);
            table.store(sampleInvoice(9));
        } // no commit: rolled back, nothing to refresh
        QCOMPARE(changes, 3);

        QStringList numbers;
        QSqlQuery q(QStringLiteral("SELECT InvoiceNo FROM Fatura ORDER BY ID"), table.database());
        while (q.next())
            numbers << q.value(0).toString().right(1);
        q.finish();
        QCOMPARE(numbers.join(QString()), QStringLiteral("1234568"));

    }

    void failedWrites()
    {
        Started s;
        {
            TestConnection c(s.file);
            // The trigger is added through a separate connection before the table opens, and it
            // aborts any insert whose Company is RED with its own message.
            QVERIFY(QSqlQuery(c.db()).exec(QStringLiteral(
                "CREATE TRIGGER Refuse BEFORE INSERT ON Fatura WHEN NEW.Company = 'RED' "
                "BEGIN SELECT RAISE(ABORT, 'kayıt reddedildi'); END")));
        }
        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        InvoiceRecord refused = sampleInvoice(1);
        refused.company = QStringLiteral("RED");
        const auto storeRefused = [&] {
            try {
                table.store(refused);
            } catch (const Error &e) {
                return e.message();
            }
            return QString();
        };
        // Outside a transaction: the engine's message, and its own transaction is ended.
        QCOMPARE(storeRefused(), QStringLiteral("kayıt reddedildi"));
        // This store must succeed, showing that the refused store left no transaction open.
        table.store(sampleInvoice(2));
        // Inside one: the transaction stays with its owner, who may still commit.
        {
            InvoiceTable::WriteTransaction t(table);
            table.store(sampleInvoice(3));
            // The refused store throws but leaves the outer transaction open, so invoice 3 is
            // still committed.
            QCOMPARE(storeRefused(), QStringLiteral("kayıt reddedildi"));
            t.commit();
        }
        QVERIFY(table.findByKey(sampleInvoice(2).company, sampleInvoice(2).invoiceDate, sampleInvoice(2).invoiceNo));
        QVERIFY(table.findByKey(sampleInvoice(3).company, sampleInvoice(3).invoiceDate, sampleInvoice(3).invoiceNo));
        // The refused record was never stored.
        QCOMPARE(table.findByKey(refused.company, refused.invoiceDate, refused.invoiceNo), 0);
    }

    void vornIdAndDeleteTransferred()
    {
        Opened s;
        InvoiceTable &table = s.table;
        int changes = 0;
        table.setChangeListener([&] { ++changes; });
        QList<qint64> ids;
        // Each pair is a VornType and a VornId; 12, 3 and 5 mark records as transferred, while 0
        // and -1 do not.
        const QList<QPair<int, int>> rows = {{6, -1}, {6, 12}, {6, 0}, {6, 3}, {7, 5}, {7, -1}};
        for (int i = 0; i < rows.size(); ++i) {
            InvoiceRecord r = sampleInvoice(i);
            r.vornType = rows[i].first;
            ids << table.store(r);
            table.setVornId(ids.last(), rows[i].second);
        }
        QCOMPARE(table.record(ids[1])->vornId, 12);
        changes = 0;
        // Of the four type 6 records only those with VornId 12 and 3 are removed; 0 and -1 stay,
        // and type 7 is untouched.
        QCOMPARE(table.deleteTransferred(6), 2);
        // One change notice for the whole deletion, not one per record.
        QCOMPARE(changes, 1);
        QVERIFY(!table.record(ids[1]) && !table.record(ids[3]));
        for (int i : {0, 2, 4, 5})
            QVERIFY(table.record(ids[i]));
        // No transferred record of type 6 is left, so repeating the call deletes nothing.
        QCOMPARE(table.deleteTransferred(6), 0);
        // Setting VornId back to -1 keeps the record from counting as transferred, so the type 7
        // deletion removes none.
        table.setVornId(ids[4], -1); // "Tekrar Aktarılabilir Hale Getir"
        QCOMPARE(table.deleteTransferred(7), 0);
        QCOMPARE(table.record(ids[4])->vornId, -1);
        QCOMPARE(table.record(ids[4])->company, sampleInvoice(4).company);
    }

    void cutToCharactersUnit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
        // The size counts characters: İ and ğ count one each, so 4 keeps İğne.
        QTest::newRow("Turkish") << QStringLiteral("İğneşıç") << 4 << QStringLiteral("İğne");
        // A lone high surrogate counts as one character and is not paired with the letter after
        // it.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QStringLiteral("abc") << 2
                                             << QString(QChar(0xD83D)) + QStringLiteral("a");
        // A size of 0 gives an empty string.
        QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString();
    }

    void cutToCharactersUnit()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(QString, expected);
        QCOMPARE(cutToCharacters(text, size), expected);
    }
};

QTEST_GUILESS_MAIN(InvoiceTableTest)
#include "tst_invoicetable.moc"

/*
 * Tests JSON reading and writing for projects, time entries, business and client details, and sync
 * state. Each type is read with fromJson and written with toJson. The tests check the defaults
 * used for missing or null keys, the exact DecodeError sentence for a mistyped value, and round
 * trips through both values and pretty-printed text. They also check that non-finite numbers are
 * refused both ways and how the store and wire date forms differ. Small helpers build minimal
 * records, list an object's keys, and turn a read into its failure sentence.
 */
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/SyncState.h"
#include "PennoakCore/Time/TimeEntry.h"

#include "Platform/Json.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

// The same id in two cases: readers upper-case ids, so reading lowerId yields upperId.
constexpr const char* lowerId = "6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f";
constexpr const char* upperId = "6F1C2A4E-8B3D-4C5E-9F60-7A8B9C0D1E2F";
// Used as the entry's project id.
constexpr const char* otherId = "00000000-0000-4000-8000-000000000001";

using TimeSamples::at;

// Keys come back in iteration order, so the sorted expectations below also show that written
// objects iterate alphabetically.
std::vector<std::string> keys(const Json::Value& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

// Returns the DecodeError's sentence, or "" when the read succeeds; exceptions of any other type
// escape the helper.
template <class T>
std::string readFailure(const std::string& json) {
    try {
        T::fromJson(Json::parse(json));
    } catch (const Json::DecodeError& e) { return e.what(); }
    return "";
}

// The comma is added only for non-empty members so the text stays valid JSON:
// projectJson("\"name\":\"x\"") gives {"id":"6f1c…","name":"x"}.
std::string projectJson(const std::string& members) {
    return std::string(R"({"id":")") + lowerId + "\"" + (members.empty() ? "" : "," + members) + "}";
}

// Carries the four keys an entry needs; with no end, the entry reads as running.
std::string entryJson(const std::string& members) {
    return std::string(R"({"id":")") + lowerId + R"(","projectId":")" + otherId +
           R"(","start":"2026-03-02T09:00:00Z","note":"")" + (members.empty() ? "" : "," + members) + "}";
}

}

TEST(Project, AnIdAloneReadsTheDefaultsAndWritesTheNineKeys) {
    auto read = Project::fromJson(Json::parse(projectJson("")));
    // Read from lowerId, the id comes back upper-cased.
    EXPECT_EQ(read.id, upperId);
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.colorHex, "#6366f1");
    EXPECT_EQ(read.dayRate, Decimal());
    EXPECT_EQ(read.currency, "GBP");
    EXPECT_EQ(read.hoursPerDay, 8);
    EXPECT_EQ(read.rounding, DayRounding::exact);
    // Every optional member stays unset when its key is missing.
    EXPECT_FALSE(read.capAtOneDay || read.archived || read.pennoakOrgId || read.client || read.keywords ||
                 read.boards || read.updatedAt);
    auto written = read.toJson();
    // Only the nine always-present keys are written, and unset optional members are left out.
    EXPECT_EQ(keys(written), (std::vector<std::string>{"archived", "capAtOneDay", "colorHex", "currency", "dayRate",
                                                       "hoursPerDay", "id", "name", "rounding"}));
    EXPECT_EQ(written["id"], upperId);
    EXPECT_EQ(Project::fromJson(written), read);
    // Null counts as absent for a defaulted key, and fails a required one.
    EXPECT_EQ(Project::fromJson(Json::parse(projectJson(R"("name":null,"rounding":null,"boards":null)"))), read);
    // The id is required: a null id, a missing id and a non-UUID id each fail.
    EXPECT_NE(readFailure<Project>(R"({"id":null})"), "");
    EXPECT_NE(readFailure<Project>(R"({"name":"x"})"), "");
    EXPECT_NE(readFailure<Project>(R"({"id":"not-a-uuid"})"), "");
}

TEST(Project, ReadsItsFieldsAndRefusesMistypedOnes) {
    struct Case {
        const char* name;
        std::string members;
        std::string failure;  // empty: reads
    } cases[] = {
        {"rate as number", R"("dayRate":450.5)", ""},
        {"rate as text", R"("dayRate":"450.50")", ""},
        {"rate of letters", R"("dayRate":"abc")", "Not a number: abc at \u201CdayRate\u201D."},
        {"rate as boolean", R"("dayRate":true)", "Expected a number or a numeric text but found a boolean at \u201CdayRate\u201D."},
        {"rate with a comma", R"("dayRate":"450,5")", "Not a number: 450,5 at \u201CdayRate\u201D."},
        {"rounding in lower case", R"("rounding":"nearesthalf")", "Unknown rounding: nearesthalf at \u201Crounding\u201D."},
        {"rounding of another type", R"("rounding":2)", "Expected a string but found a number at \u201Crounding\u201D."},
        {"name of another type", R"("name":5)", "Expected a string but found a number at \u201Cname\u201D."},
        {"client of another type", R"("client":"acme")", "Expected an object but found a string at \u201Cclient\u201D."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFailure<Project>(projectJson(c.members)), c.failure);
    }
    // "450.50" equals 450.5, so a trailing zero does not affect Decimal equality.
    EXPECT_EQ(Project::fromJson(Json::parse(projectJson(R"("dayRate":"450.50")"))).dayRate, *Decimal::parse("450.5"));
    EXPECT_EQ(Project::fromJson(Json::parse(projectJson(R"("rounding":"fullUp")"))).rounding, DayRounding::fullUp);
}

TEST(BusinessDetails, ATaxRateWithADecimalCommaFailsWhateverTheLocale) {
    // With a comma-decimal locale in force for the whole process, "19,5" must still fail and
    // "19.5" still read, which shows the parse ignores the locale.
    TestSupport::ScopedEnvironment lang("LANG", "de_DE.UTF-8");
    TestSupport::ScopedEnvironment all("LC_ALL", "de_DE.UTF-8");
    std::setlocale(LC_ALL, "");
    EXPECT_NE(readFailure<BusinessDetails>(R"({"taxRate":"19,5"})"), "");
    EXPECT_EQ(BusinessDetails::fromJson(Json::parse(R"({"taxRate":"19.5"})")).taxRate, *Decimal::parse("19.5"));
    // Locale is process state that ScopedEnvironment does not undo, so it is reset by hand for
    // later tests.
    std::setlocale(LC_ALL, "C");
}

TEST(Project, WritesEveryFieldAndReadsItBack) {
    Project full;
    full.id = upperId;
    full.name = "Acme";
    full.dayRate = *Decimal::parse("612.25");
    full.hoursPerDay = 7.5;
    full.rounding = DayRounding::halfUp;
    full.capAtOneDay = true;
    full.pennoakOrgId = "org-1";
    full.client = ClientDetails{};
    full.client->setBillingCycle(BillingCycle::fortnight);
    full.client->cycleStart = at("2026-01-05T00:00:00Z");
    full.keywords = std::vector<std::string>{"acme", "widget"};
    // An empty list is written as [] rather than left out, which keeps it apart from an unset one.
    full.boards = std::vector<std::string>{};
    full.updatedAt = at("2026-03-02T09:15:00.501Z");
    auto written = full.toJson();
    // The store form keeps milliseconds when they are non-zero and drops them when they are zero,
    // as the copy below shows.
    EXPECT_EQ(written["updatedAt"], "2026-03-02T09:15:00.501Z");
    EXPECT_EQ(written["boards"], Json::Value::array());
    EXPECT_EQ(Project::fromJson(Json::parse(Json::pretty(written))), full);
    auto copy = full;
    copy.updatedAt = at("2026-03-02T09:15:00Z");
    // A difference of half a second is enough to make two projects unequal.
    EXPECT_NE(copy, full);
    EXPECT_EQ(copy.toJson()["updatedAt"], "2026-03-02T09:15:00Z");
    // The wire form always writes three millisecond digits, even for a whole second.
    EXPECT_EQ(full.toJson(TimeJSON::Dates::wire)["client"]["cycleStart"], "2026-01-05T00:00:00.000Z");
}

TEST(Project, NoNumberThatIsNotFiniteEntersOrLeavesARecord) {
    // A number beyond a double's range fails its record like a mistyped value.
    EXPECT_THROW(Project::fromJson(Json::parse(projectJson(R"("hoursPerDay":1e999)"))), Json::DecodeError);
    EXPECT_THROW(Project::fromJson(Json::parse(projectJson(R"("dayRate":-1e999)"))), Json::DecodeError);
    Json::Value inMemory = Json::parse(projectJson(""));
    // An infinite value set straight into the JSON value never passes through the parser, yet the
    // reader still refuses it; NaN is refused the same way.
    inMemory["hoursPerDay"] = HUGE_VAL;
    EXPECT_THROW(Project::fromJson(inMemory), Json::DecodeError);
    inMemory["hoursPerDay"] = 8;
    inMemory["dayRate"] = std::nan("");
    EXPECT_THROW(Project::fromJson(inMemory), Json::DecodeError);
    // Writing one would put null in its place, so it is refused.
    Project bad = Project::fromJson(Json::parse(projectJson("")));
    bad.hoursPerDay = std::nan("");
    EXPECT_THROW(bad.toJson(), TimeJSON::NotFinite);
    TimeEntry running = TimeEntry::fromJson(Json::parse(entryJson("")));
    // A non-finite number nested in the activity's app seconds also makes writing throw.
    running.activity = EntryActivity{{{"com.example.editor", "Editor", HUGE_VAL}}, 0};
    EXPECT_THROW(running.toJson(), TimeJSON::NotFinite);
}

TEST(TimeEntry, KindDefaultsToPersonAndIsWrittenOnlyForTollgrave) {
    auto read = TimeEntry::fromJson(Json::parse(entryJson("")));
    // A missing kind, or a null one, reads as person.
    EXPECT_EQ(read.kind, EntryKind::person);
    EXPECT_TRUE(read.isRunning());
    EXPECT_EQ(TimeEntry::fromJson(Json::parse(entryJson(R"("kind":null)"))).kind, EntryKind::person);
    // A running person entry writes no end key and no kind key.
    EXPECT_EQ(keys(read.toJson()), (std::vector<std::string>{"id", "note", "projectId", "start"}));
    auto tollgrave =
        TimeEntry::fromJson(Json::parse(entryJson(R"("kind":"tollgrave","end":"2026-03-02T10:00:00.250Z")")));
    EXPECT_TRUE(tollgrave.isTollgrave());
    EXPECT_EQ(tollgrave.toJson()["kind"], "tollgrave");
    // Starts and ends are whole seconds in the store and carry milliseconds on the wire.
    EXPECT_EQ(tollgrave.toJson()["end"], "2026-03-02T10:00:00Z");
    EXPECT_EQ(tollgrave.toJson(TimeJSON::Dates::wire)["end"], "2026-03-02T10:00:00.250Z");
    // An unknown kind word fails the read instead of defaulting.
    EXPECT_NE(readFailure<TimeEntry>(entryJson(R"("kind":"robot")")), "");
}

TEST(TimeEntry, RequiresItsFourKeysAndReadsItsParts) {
    // The note is missing here, and that fails the read.
    EXPECT_NE(readFailure<TimeEntry>(std::string(R"({"id":")") + lowerId + R"(","projectId":")" + otherId +
                                     R"(","start":"2026-03-02T09:00:00Z"})"),
              "");
    // A log needs its title, an activity needs awaySeconds, and each app needs a name.
    EXPECT_NE(readFailure<TimeEntry>(entryJson(R"("log":{"slug":"alpha","number":3,"ref":"ALP-3"})")), "");
    EXPECT_NE(readFailure<TimeEntry>(entryJson(R"("activity":{"apps":[]})")), "");
    EXPECT_NE(
        readFailure<TimeEntry>(entryJson(R"("activity":{"apps":[{"bundleId":"a","seconds":1}],"awaySeconds":0})")), "");
    auto full = TimeEntry::fromJson(Json::parse(entryJson(
        R"("note":"Planning","log":{"slug":"alpha","number":3,"ref":"ALP-3","title":"Fix"},"activity":{"apps":[{"bundleId":"a","name":"A","seconds":30.5}],"awaySeconds":12})")));
    EXPECT_EQ(full.log, (LogLink{"alpha", 3, "ALP-3", "Fix"}));
    // With one app, the active seconds are that app's 30.5; the 12 away seconds are not
    // subtracted.
    EXPECT_EQ(full.activity->activeSeconds(), 30.5);
    EXPECT_EQ(TimeEntry::fromJson(full.toJson()), full);
}

TEST(TimeEntry, DurationRunsToNowAndIsNeverNegative) {
    auto running = TimeEntry::fromJson(Json::parse(entryJson("")));
    // Traced: from a 09:00:00 start to 09:01:30 is 90 seconds.
    EXPECT_EQ(running.duration(at("2026-03-02T09:01:30Z")), 90);
    // A moment before the start gives 0 rather than a negative duration.
    EXPECT_EQ(running.duration(at("2026-03-02T08:00:00Z")), 0);
    running.end = at("2026-03-02T08:59:00Z");
    // Once an end is set, it is used instead of now; since this end is before the start, the
    // result clamps to 0.
    EXPECT_EQ(running.duration(at("2026-03-03T00:00:00Z")), 0);
}

TEST(BusinessDetails, ReadsDefaultsForEveryMissingKey) {
    // Every key is optional and falls back to its default.
    EXPECT_EQ(BusinessDetails::fromJson(Json::parse("{}")), BusinessDetails());
    EXPECT_EQ(BusinessDetails::fromJson(Json::parse(R"({"taxLabel":null})")).taxLabel, "VAT");
    struct Case {
        const char* json;
        const char* taxRate;
    } rates[] = {{R"({"taxRate":20})", "20"}, {R"({"taxRate":"20"})", "20"}, {R"({"taxRate":"19.5"})", "19.5"},
                 {R"({"taxRate":null})", "0"}};
    for (const auto& c : rates) EXPECT_EQ(BusinessDetails::fromJson(Json::parse(c.json)).taxRate.text(), c.taxRate) << c.json;
    EXPECT_EQ(readFailure<BusinessDetails>(R"({"taxRate":"twenty"})"), "Not a number: twenty at \u201CtaxRate\u201D.");
    // The next invoice number must be a JSON number; numeric text fails the read.
    EXPECT_NE(readFailure<BusinessDetails>(R"({"nextInvoiceNumber":"7"})"), "");
    EXPECT_NE(readFailure<BusinessDetails>(R"({"name":1})"), "");

    BusinessDetails details;
    details.name = "Quill & Co";
    details.taxRate = *Decimal::parse("17.5");
    // updatedAt is left out until it has been set.
    EXPECT_FALSE(details.toJson().contains("updatedAt"));
    EXPECT_EQ(BusinessDetails::fromJson(details.toJson()), details);
    details.updatedAt = at("2026-03-02T09:15:00.750Z");
    EXPECT_EQ(BusinessDetails::fromJson(Json::parse(Json::pretty(details.toJson()))), details);
}

TEST(BusinessDetails, NumbersInvoicesAndTellsACompleteName) {
    BusinessDetails details;
    // The default prefix with four-digit padding gives "INV-0001", and longer numbers are written
    // in full rather than cut.
    EXPECT_EQ(details.formattedNumber(1), "INV-0001");
    EXPECT_EQ(details.formattedNumber(12345), "INV-12345");
    details.invoicePrefix = "";
    EXPECT_EQ(details.formattedNumber(42), "0042");
    // A name of only spaces, tabs, no-break spaces or em spaces counts as incomplete, while a lone
    // newline is expected to count as complete.
    for (const char* name : {"", " \t ", "\u00A0\u2003"}) {
        details.name = name;
        EXPECT_FALSE(details.isComplete()) << name;
    }
    details.name = "\n";
    EXPECT_TRUE(details.isComplete());
}

TEST(ClientDetails, UnknownCycleAndReportWordsAreNone) {
    auto empty = ClientDetails::fromJson(Json::parse("{}"));
    EXPECT_EQ(empty, ClientDetails());
    // With no cycle or report stored, the accessors fall back to month and hours, and tax is
    // charged by default.
    EXPECT_EQ(empty.billingCycle(), BillingCycle::month);
    EXPECT_EQ(empty.reportAttachment(), ReportAttachment::hours);
    EXPECT_TRUE(empty.chargeTax);
    // Unset cycle and report are left out, so only four keys are written.
    EXPECT_EQ(keys(empty.toJson()), (std::vector<std::string>{"address", "chargeTax", "name", "reference"}));
    // An unknown or wrongly cased cycle word reads as unset instead of failing, but a cycle of
    // another type fails the read.
    for (const char* word : {"yearly", "Week", "monthly"})
        EXPECT_EQ(ClientDetails::fromJson(Json::parse(std::string(R"({"cycle":")") + word + "\"}")).cycle, std::nullopt);
    // An unknown report word reads as unset, and it does not stop a valid cycle from being read.
    EXPECT_EQ(ClientDetails::fromJson(Json::parse(R"({"report":"pdf","cycle":"week"})")).report, std::nullopt);
    EXPECT_THROW(ClientDetails::fromJson(Json::parse(R"({"cycle":7})")), Json::DecodeError);
    // Setting the fallback cycle explicitly still writes it out.
    empty.setBillingCycle(BillingCycle::month);
    EXPECT_EQ(empty.toJson()["cycle"], "month");
}

TEST(SyncState, ReadsEveryKeyAsOptionalAndWritesTheOutboxWhole) {
    auto empty = SyncState::fromJson(Json::parse("{}"));
    EXPECT_EQ(empty, SyncState());
    auto written = empty.toJson();
    // ownerId is left out while unset, but the outbox is written whole, with every member even
    // when it is empty.
    EXPECT_EQ(keys(written), (std::vector<std::string>{"outbox", "remoteDeleted"}));
    EXPECT_EQ(Json::compact(written["outbox"]),
              R"({"business":false,"deletedEntries":[],"deletedInvoices":[],"deletedProjects":[],"entries":[],"invoices":[],"projects":[]})");
    // A null business flag reads as false; a string in its place fails the read.
    EXPECT_EQ(SyncOutbox::fromJson(Json::parse(R"({"business":null})")).business, false);
    EXPECT_THROW(SyncOutbox::fromJson(Json::parse(R"({"business":"yes"})")), Json::DecodeError);
    // The lower-case and upper-case forms of one id collapse into a single upper-case member of
    // the set.
    auto repeated = SyncOutbox::fromJson(Json::parse(std::string(R"({"projects":[")") + lowerId + "\",\"" + upperId + "\"]}"));
    EXPECT_EQ(repeated.projects, (std::set<std::string>{upperId}));
    EXPECT_FALSE(repeated.isEmpty());
    SyncState owned;
    owned.ownerId = "user-1";
    EXPECT_EQ(keys(owned.toJson()), (std::vector<std::string>{"outbox", "ownerId", "remoteDeleted"}));
    SyncOutbox onlyBusiness;
    onlyBusiness.business = true;
    EXPECT_FALSE(onlyBusiness.isEmpty());
    SyncOutbox onlyTombstone;
    // A single tombstone is enough to make the outbox non-empty.
    onlyTombstone.deletedInvoices.push_back({upperId, at("2026-03-02T09:15:00.501Z")});
    EXPECT_FALSE(onlyTombstone.isEmpty());
    EXPECT_EQ(SyncOutbox::fromJson(Json::parse(Json::pretty(onlyTombstone.toJson()))), onlyTombstone);
}

TEST(SyncState, ATombstoneNeedsBothKeys) {
    // A tombstone without updatedAt fails even when nested inside the state, and so does one
    // without an id.
    EXPECT_THROW(SyncState::fromJson(Json::parse(std::string(R"({"outbox":{"deletedEntries":[{"id":")") + upperId + "\"}]}}")),
                 Json::DecodeError);
    EXPECT_THROW(Tombstone::fromJson(Json::parse(R"({"updatedAt":"2026-03-02T09:15:00Z"})")), Json::DecodeError);
    // A remoteDeleted member that is not a valid id fails the read, and so does an ownerId that is
    // not a string.
    EXPECT_THROW(SyncState::fromJson(Json::parse(R"({"remoteDeleted":["nope"]})")), Json::DecodeError);
    EXPECT_THROW(SyncState::fromJson(Json::parse(R"({"ownerId":5})")), Json::DecodeError);
}

/*
 * Runs nm on the built program to list its defined dynamic symbols in demangled form, then checks
 * the names in that text. Each Class::operation in the whitespace-separated kOperations list must
 * appear followed by "(", so it matches as a function. Each kFunctions entry must appear as a full
 * demangled signature or vtable name, and a symbol named mess must exist. The random seeding
 * helpers and Rand32 must not appear at all.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

// The program's dynamic symbol table carries the game-database library by its
// class and function names: every operation the library's description names,
// members defined in their class body and list operations included, and not
// the generator's private seeding.
namespace {

// Class::operation, as the description names them; each must be exported in
// at least one form.
const char* const kOperations = R"(
FileLoc::FileLoc FileLoc::Loc32 FileLoc::Loc64 FileLoc::Offset64 FileLoc::IsInitialized
FileLoc::operator-- IndexFile::Create IndexFile::Open IndexFile::Close IndexFile::Flush
IndexFile::IsOpen IndexFile::Rename IndexFile::Delete IndexFile::AddEntry IndexFile::StartSearch
IndexFile::FindNext IndexFile::FindSet IndexFile::Optimize IndexFile::operator= Database::Database
Database::Create Database::Open Database::Close Database::Flush Database::DeleteDB Database::Rename
Database::isOpen Database::GetNrGames Database::Save Database::FastSave Database::Get
Database::UnGet Database::Delete Database::Restore Database::GetChecksum Database::AddPlayer
Database::AddPosition Database::StartPlayerSearch Database::FindPlayerNextGame
Database::FindPlayerSetGame Database::StartPositionSearch Database::FindPositionNextGame
Database::FindPositionSetGame Database::StartFilterSearch Database::FindFilterNextGame
Database::FindFilterSetGame Database::PosIndex Database::PlayerIndex Database::PosReindex
Database::PlayerReindex Database::Reindex Database::Optimize Database::Rebuild Database::Doubles
Database::ImportPGN Database::ImportDB Database::Display Database::DisplayHeader
Database::DisplayStats NodeStatistics::WhiteWins NodeStatistics::BlackWins NodeStatistics::Draws
NodeStatistics::Unknown NodeStatistics::NrGames NodeStatistics::WhiteResult
NodeStatistics::BlackResult NodeStatistics::DrawResult NodeStatistics::UnknownResult
NodeStatistics::Result Filter::Filter Filter::UsePosition Filter::WhitePlayer Filter::BlackPlayer
Filter::PlayersReversed Filter::WhiteMinRating Filter::WhiteMaxRating Filter::BlackMinRating
Filter::BlackMaxRating Filter::RatingReversed Filter::EventName Filter::SiteName
Filter::SiteEventReversed Filter::BeginDate Filter::EndDate Filter::ResultWhiteWins
Filter::ResultBlackWins Filter::ResultDraw Filter::ResultUnknown Filter::ResetFilter Filter::Match
Filter::Display Messages::Initialize Messages::Str Move::Move Move::From Move::To Move::Promotion
Move::Initialized Move::operator== Move::Packed Move::Hash32 Move::Display PlayedMove::Index
PlayedMove::LAN PlayedMove::SAN Tag::Tag Tag::SetTag Tag::TagKey Tag::TagName Tag::TagIntValue
Tag::TagDateValue Tag::TagStrValue Tag::DBWrite Tag::DBRead Taglist::Reset Taglist::AddTag
Taglist::GetTag Taglist::First Taglist::Next Taglist::Display Taglist::DBWrite Taglist::DBRead
Nag::NInt Nag::SStr Nag::LStr GameNode::MainMove GameNode::NextMainMove GameNode::NextNode
GameNode::PreviousNode GameNode::TakebackMove GameNode::VariantMove GameNode::NextVariantNode
GameNode::RemainingNrMainMoves GameNode::RemainingNrAllMoves GameNode::Comment GameNode::PV
GameNode::Evaluation GameNode::EvalDepth GameNode::NAG GameNode::PlayMove GameNode::PlayMoveMain
GameNode::PlayMoveVariation GameNode::PlayMoveTruncate GameNode::Copy GameNode::Repair
GameNode::DBWrite GameNode::PGNWriteNode GameNode::PGNWrite GameNode::Display GameNode::DisplayNode
Game::Game Game::New Game::NewFEN Game::NewNr Game::NewSFEN Game::SetStartingFEN Game::PlayMove
Game::PlayMoveMain Game::PlayMoveVariation Game::PlayMoveTruncate Game::TakebackMove
Game::TakebackAll Game::GetNextMove Game::NrMoves Game::AddComment Game::AddNag Game::AddTag
Game::GetTag Game::GetPosition Game::PosFEN Game::Hash32 Game::DisplayPosition Game::ConvertMove
Game::RepairMove Game::CalculateChecksum Game::Checksum Game::operator== Game::Repair Game::DBWrite
Game::DBRead Game::PGNRead Game::PGNWrite Game::Display Game::DisplayMoves Position::Position
Position::operator= Position::operator== Position::SetFEN Position::GetFEN Position::SetNr
Position::SetSFEN Position::White2Move Position::Black2Move Position::PositionVersion
Position::CanFollow Position::CheckConsistency Position::Display Position::DisplayMoves
Position::GenerateMoves Position::NrMoves Position::NrLegalMoves Position::WhiteAttacks
Position::BlackAttacks Position::PlayMove Position::TakebackMove Position::RepairMove
Position::ConvertMove Position::Hash64 Position::Hash32 Position::GenerateKnightMoves
List<Move>::First List<Move>::Last List<Move>::Next List<Move>::Element List<Move>::Index
List<Move>::Size List<Move>::inList<Move> List<Move>::AddLast List<Move>::AddFirst
List<Move>::AddBefore List<Move>::Remove List<Move>::RemoveAll List<Tag>::First List<Tag>::Next
List<Tag>::Element List<Tag>::AddLast List<Tag>::AddBefore List<Tag>::Remove List<Tag>::RemoveAll
List<Tag>::Size List<GameNode*>::First List<GameNode*>::Next List<GameNode*>::Element
List<GameNode*>::Index List<GameNode*>::Size List<GameNode*>::AddLast List<GameNode*>::Remove
List<GameNode*>::RemoveAll List<MoveStatistics>::First List<MoveStatistics>::Next
List<MoveStatistics>::Element List<MoveStatistics>::Size List<MoveStatistics>::AddLast
List<MoveStatistics>::RemoveAll File::SeekEnd File::SeekCur File::SeekEndPtr File::SeekCurPtr
File::Write8 File::Write16 File::Write24 File::Write32 File::Write64 File::Read16 File::Read32
File::Read64 File::Delete File::Rename File32::Open File32::Create File32::Close File32::Flush
File32::IsOpen File32::SeekSet File32::Location File32::ReadLoc File32::WriteLoc File32::Read8
File32::Read24 File32::WriteStr File32::ReadStr File64::Open File64::Create File64::Close
File64::Flush File64::IsOpen File64::SeekSet File64::Location File64::ReadLoc File64::WriteLoc
File64::Read8 File64::Read24 File64::WriteStr File64::ReadStr
)";

// These are matched as complete demangled strings, so parameter types must match exactly; a 64-bit
// unsigned type demangles as unsigned long where long is 8 bytes and as unsigned long long
// otherwise. The vtable entries require the File32 and File64 vtables themselves to be exported.
const char* const kFunctions[] = {
    "getPath(char const*)", sizeof(long) == 8 ? "print64(unsigned long)" : "print64(unsigned long long)", "simpleChar(char)", "str2square(char const*)",
    "squareStr(int)", "InitializePosition()", "InitRandom()", "Rand64()", "Random(int)",
    "TagKeyNr(char const*)", "init_database_library()", "vtable for File32", "vtable for File64",
};

// nm -D reads the dynamic symbol table, -C demangles, and --defined-only drops imported symbols.
// With 2>&1, nm's own error text lands in the result, so an empty string means popen failed or nm
// printed nothing. Output is read in 4096-byte chunks until fread returns 0.
std::string programSymbols() {
    const std::string command = std::string("nm -DC --defined-only '") + ZORVA_PROGRAM_PATH + "' 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    std::string symbols;
    if (!p)
        return symbols;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        symbols.append(buf, n);
    pclose(p);
    return symbols;
}

}  // namespace

TEST(ProgramExports, EveryNamedOperationByName) {
    const std::string symbols = programSymbols();
    ASSERT_FALSE(symbols.empty());
    std::istringstream names(kOperations);
    int checked = 0;
    // checked counts the names parsed; requiring more than 250 catches a list that was parsed
    // short.
    for (std::string name; names >> name; checked++)
        EXPECT_NE(symbols.find(name + "("), std::string::npos) << name;
    EXPECT_GT(checked, 250);
    for (const char* name : kFunctions)
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
    // The leading space and trailing newline match a symbol named exactly mess at the end of an nm
    // line, and no longer name that ends in mess.
    EXPECT_NE(symbols.find(" mess\n"), std::string::npos);
    EXPECT_EQ(symbols.find("SeedRandomArray"), std::string::npos);
    // The trailing "(" keeps this from matching SeedRandomArray, which the line above already
    // rules out.
    EXPECT_EQ(symbols.find("SeedRandom("), std::string::npos);
    EXPECT_EQ(symbols.find("Rand32("), std::string::npos);
}

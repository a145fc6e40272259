// The first look at HDF5 files in a child process: the verdicts on sound, damaged and foreign
// files, a look that does not end in time, and the frame loop's question that never waits.

#include "Tarn/Format/Hdf5FileCheck.h"

#include "Core/LogCapture.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Tarn::Format::Hdf5FileCheck;
using Verdict = Hdf5FileCheck::Verdict;
using namespace std::chrono_literals;

std::string Data(const std::string& name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/" + name;
}

struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tessary-hdf5check-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
};

// Asks without waiting until the look has ended.
Verdict Settled(const std::string& path) {
    Verdict verdict = Hdf5FileCheck::request(path);
    for (int i = 0; i < 3000 && verdict == Verdict::Pending; ++i) {
        std::this_thread::sleep_for(10ms);
        verdict = Hdf5FileCheck::request(path);
    }
    return verdict;
}

TEST(Hdf5FileCheck, VerdictsOnSoundDamagedAndForeignFiles) {
    Hdf5FileCheck::forget();
    const struct {
        const char* file;
        Verdict verdict;
    } cases[] = {
            {"pointcloud/grid.h5", Verdict::Sound},
            {"pointcloud/potree.h5", Verdict::Sound},
            {"streetview/v2.sv", Verdict::Sound},
            // The library crashes on their structure (the first's attribute messages are
            // measured before it reads them).
            {"pointcloud/grid_crash.h5", Verdict::Damaged},
            {"streetview/damaged.sv", Verdict::Damaged},
            {"streetview/damaged/attribute_close.sv", Verdict::Damaged},
            // Lists whose stored lengths claim more than the file holds.
            {"Format/refused/handles_beyond_file.h5", Verdict::Damaged},
            // A symbol table the library cannot walk; a list reached by name hangs its read.
            {"Format/refused/unwalkable_symbol_table.h5", Verdict::Damaged},
            // A symbol table whose B-tree names a sibling outside the file: counting the
            // group's members through it read from a null pointer in the library.
            {"Format/refused/group_count_crash.h5", Verdict::Damaged},
            // An attribute's floating-point type of a normalization the library does not know:
            // it failed to decode it and closed the half-built table of the attributes.
            {"Format/refused/attribute_type_undecodable.h5", Verdict::Damaged},
            // A compound member placed 16 MiB past its 88-byte element: the library's
            // conversion reads and writes there.
            {"Format/refused/member_outside_compound.h5", Verdict::Damaged},
            // No HDF5 files: the readers say so themselves.
            {"pointcloud/pcl_ascii.pcd", Verdict::Sound},
            {"pointcloud/potree_folder", Verdict::Sound},
            {"pointcloud/missing.h5", Verdict::Sound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Settled(Data(c.file)), c.verdict);
        TarnTest::LogCapture log;
        EXPECT_EQ(Hdf5FileCheck::check(Data(c.file)), c.verdict == Verdict::Sound);
        EXPECT_EQ(log.contains("Hdf5FileCheck::check() -> damaged file : " + Data(c.file)),
                  c.verdict == Verdict::Damaged)
                << log.all();
    }
    // Files that are no HDF5 files are answered at once, without a look.
    EXPECT_EQ(Hdf5FileCheck::request(Data("pointcloud/vtk_binary.ply")), Verdict::Sound);
}

// The attribute messages are measured as each kind of object header stores them: headers of
// the first version (messages aligned to eight bytes, attribute parts padded) and of the second
// (with and without creation order; the group's attributes kept in its header however many,
// the dataset's moved to the library's dense storage, which is not measured), each with
// attributes of every common kind and enough of them to need continuation chunks; both after a
// user block, where the file's addresses begin past its first bytes; and attributes kept in the
// file's heap of shared messages, of which the headers keep only records. Every such file
// passes.
TEST(Hdf5FileCheck, SoundAttributesOfEveryHeaderKindPass) {
    Folder folder;
    const struct {
        const char* name;
        bool latest;
        bool order;
        hsize_t userBlock;
        bool shared = false;
    } kinds[] = {{"first version", false, false, 0},
                 {"second version", true, false, 0},
                 {"second version with creation order", true, true, 0},
                 {"first version after a user block", false, false, 512},
                 {"second version after a user block", true, false, 1024},
                 {"shared attributes", true, false, 0, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = (folder.path / (std::string(kind.name) + ".h5")).string();
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        if (kind.latest) H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
        const hid_t fileCreation = H5Pcreate(H5P_FILE_CREATE);
        if (kind.userBlock > 0) H5Pset_userblock(fileCreation, kind.userBlock);
        if (kind.shared) {
            H5Pset_shared_mesg_nindexes(fileCreation, 1);
            H5Pset_shared_mesg_index(fileCreation, 0, H5O_SHMESG_ATTR_FLAG, 1);
        }
        const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fileCreation, access);
        H5Pclose(fileCreation);
        ASSERT_GE(file, 0);
        const hid_t objectCreation = H5Pcreate(H5P_GROUP_CREATE);
        if (kind.latest) H5Pset_attr_phase_change(objectCreation, 1000, 0);
        if (kind.order) H5Pset_attr_creation_order(objectCreation, H5P_CRT_ORDER_TRACKED);
        const hid_t group = H5Gcreate2(file, "g", H5P_DEFAULT, objectCreation, H5P_DEFAULT);
        const hsize_t three = 3;
        const hid_t line = H5Screate_simple(1, &three, nullptr);
        const hid_t scalar = H5Screate(H5S_SCALAR);
        const hid_t dataset = H5Dcreate2(file, "d", H5T_NATIVE_DOUBLE, line, H5P_DEFAULT,
                                         H5P_DEFAULT, H5P_DEFAULT);
        const hid_t text = H5Tcopy(H5T_C_S1);
        H5Tset_size(text, 11);
        const hid_t varText = H5Tcopy(H5T_C_S1);
        H5Tset_size(varText, H5T_VARIABLE);
        const hid_t pair = H5Tcreate(H5T_COMPOUND, 12);
        H5Tinsert(pair, "id", 0, H5T_NATIVE_INT32);
        H5Tinsert(pair, "value", 4, H5T_NATIVE_DOUBLE);
        // Types of every class the library stores, nested as files nest them.
        const hid_t colour = H5Tenum_create(H5T_NATIVE_SHORT);
        for (short v = 0; v < 3; ++v) {
            H5Tenum_insert(colour, v == 0 ? "red" : v == 1 ? "green" : "blue", &v);
        }
        const hsize_t sides[2] = {2, 3};
        const hid_t grid = H5Tarray_create2(H5T_NATIVE_FLOAT, 2, sides);
        const hid_t pairs = H5Tvlen_create(pair);
        const hid_t blob = H5Tcreate(H5T_OPAQUE, 5);
        H5Tset_tag(blob, "five bytes");
        const hid_t nested = H5Tcreate(H5T_COMPOUND, 48);
        H5Tinsert(nested, "grid", 0, grid);
        H5Tinsert(nested, "pair", 24, pair);
        H5Tinsert(nested, "colour", 36, colour);
        H5Tinsert(nested, "flags", 38, H5T_NATIVE_B16);
        H5Tinsert(nested, "wide", 40, H5T_NATIVE_LLONG);
        for (const hid_t object : {group, dataset}) {
            const auto write = [object](const char* name, hid_t type, hid_t space,
                                        const void* value) {
                const hid_t attribute =
                        H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
                EXPECT_GE(H5Awrite(attribute, type, value), 0) << name;
                H5Aclose(attribute);
            };
            const int number = 7;
            const double triple[3] = {1, 2, 3};
            const char* variable = "a longer text kept in the global heap";
            const unsigned char packed[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f};
            write("number", H5T_NATIVE_INT, scalar, &number);
            write("triple", H5T_NATIVE_DOUBLE, line, triple);
            write("text", text, scalar, "eleven char");
            write("variable text", varText, scalar, &variable);
            write("pair", pair, scalar, packed);
            const unsigned char zeros[48] = {};
            const long double wide = 1.5L;
            hvl_t sequence{1, const_cast<unsigned char*>(packed)};
            write("nested", nested, scalar, zeros);
            write("long double", H5T_NATIVE_LDOUBLE, scalar, &wide);
            write("pairs", pairs, scalar, &sequence);
            write("blob", blob, scalar, zeros);
            write("big endian", H5T_IEEE_F32BE, line, zeros);
            for (int i = 0; i < 24; ++i) {
                write(("attribute number " + std::to_string(i)).c_str(), H5T_NATIVE_INT, scalar,
                      &i);
            }
        }
        for (const hid_t type : {nested, blob, pairs, grid, colour}) H5Tclose(type);
        H5Tclose(pair);
        H5Tclose(varText);
        H5Tclose(text);
        H5Dclose(dataset);
        H5Sclose(scalar);
        H5Sclose(line);
        H5Gclose(group);
        H5Pclose(objectCreation);
        H5Fclose(file);
        H5Pclose(access);
        EXPECT_TRUE(Hdf5FileCheck::walk(path));
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
    }
}

// A file with a double attribute and a float dataset in a group of its own, written by the
// library and then damaged byte by byte: types the library fails to decode (the attribute's
// left its table of attributes half built, which it then closed), types whose bit fields lie
// outside their size, and symbol tables whose parts are not where they claim. The walk refuses
// each without the library reading the damaged part, and leaves nothing of the library open.
TEST(Hdf5FileCheck, TypesAndSymbolTablesTheLibraryCannotReadAreRefusedBeforeItDoes) {
    Folder folder;
    const std::string sound = (folder.path / "sound.h5").string();
    {
        const hid_t file = H5Fcreate(sound.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hid_t group = H5Gcreate2(file, "g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t two = 2;
        const hid_t space = H5Screate_simple(1, &two, nullptr);
        const hid_t dataset = H5Dcreate2(group, "d", H5T_IEEE_F32LE, space, H5P_DEFAULT,
                                         H5P_DEFAULT, H5P_DEFAULT);
        const float values[2] = {1, 2};
        H5Dwrite(dataset, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
        const hid_t attribute =
                H5Acreate2(group, "scale", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT);
        const double scale[2] = {0.5, 2};
        H5Awrite(attribute, H5T_NATIVE_DOUBLE, scale);
        H5Aclose(attribute);
        H5Dclose(dataset);
        H5Sclose(space);
        H5Gclose(group);
        H5Fclose(file);
    }
    std::string bytes;
    {
        std::ifstream in(sound, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_TRUE(Hdf5FileCheck::walk(sound));
    // The stored types: class and version, bit fields, size, offset, precision, exponent and
    // mantissa places and sizes, bias.
    const std::string doubleType("\x11\x20\x3f\x00\x08\x00\x00\x00\x00\x00\x40\x00\x34\x0b\x00\x34",
                                 16);
    const std::string floatType("\x11\x20\x1f\x00\x04\x00\x00\x00\x00\x00\x20\x00\x17\x08\x00\x17",
                                16);
    const struct {
        const char* what;
        std::string part; // where in the file
        std::size_t at;   // which byte of it
        char value;
        bool everyOne; // every place the part occurs, else the first
    } cases[] = {
            {"a normalization it does not know", doubleType, 1, '\x30', false},
            {"VAX order before version 3", doubleType, 1, '\x61', false},
            {"a type version it does not know", doubleType, 0, '\x51', false},
            {"a class it does not know", doubleType, 0, '\x1b', false},
            {"the sign past the precision", doubleType, 2, '\x40', false},
            {"a precision past the size", doubleType, 10, '\x48', false},
            {"the exponent past the precision", doubleType, 12, '\x3a', false},
            {"a mantissa of no bits", doubleType, 15, '\x00', false},
            {"a type of no size", doubleType, 4, '\x00', false},
            // (A dataset whose type does not decode is not opened by the library at all.)
            {"the dataset's exponent past its precision", floatType, 12, '\x1a', false},
            {"a local heap without its signature", "HEAP", 0, 'X', true},
            {"a symbol node without its signature", "SNOD", 0, 'X', true},
            {"a B-tree node of the wrong kind", "TREE", 4, '\x01', true},
            {"a B-tree's sibling outside the file", "TREE", 14, '\x00', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = bytes;
        std::size_t found = damaged.find(c.part);
        ASSERT_NE(found, std::string::npos);
        for (; found != std::string::npos; found = damaged.find(c.part, found + 1)) {
            damaged[found + c.at] = c.value;
            if (!c.everyOne) break;
        }
        const std::string path = (folder.path / "damaged.h5").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(damaged.data(), std::streamsize(damaged.size()));
        EXPECT_FALSE(Hdf5FileCheck::walk(path));
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
    }
}

// One damaged attribute (a type of 46,868 bytes in a message of 24) makes the library read past
// the end of its buffer: whether that faults depends on what lies there. In a fork of a program
// that has read HDF5 files itself, it is mostly what the library kept of them (here the same file
// before the damage), read without a fault. The walk measures the attribute messages before the
// library decodes them, so the file is damaged whatever this program read before, without a
// crash.
TEST(Hdf5FileCheck, AReadPastTheLibrarysBuffersIsRefusedWhateverTheProgramReadBefore) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Hdf5FileCheck::forget();
        TarnTest::LogCapture log;
        const std::string sound = Data("pointcloud/grid.h5");
        EXPECT_TRUE(Hdf5FileCheck::walk(sound));
        EXPECT_FALSE(Hdf5FileCheck::walk(Data("pointcloud/grid_crash.h5")));
        EXPECT_FALSE(Hdf5FileCheck::check(Data("pointcloud/grid_crash.h5")));
        EXPECT_TRUE(log.contains("damaged file : " + Data("pointcloud/grid_crash.h5") +
                                 " (the library cannot open it or walk its structure"))
                << log.all();
        EXPECT_TRUE(Hdf5FileCheck::walk(sound));
    }
}

// The helper program on its own, as the checking child runs it: how it ends for a sound file,
// a damaged one, one the library crashes on, a file it cannot hold in its memory limit, and a
// parent that is not the one that started it.
TEST(Hdf5FileCheck, TheLookProgramEndsAsItsVerdict) {
    const struct {
        const char* file;
        const char* memoryLimit;
        bool ownParent;
        int exitCode; // -1: ended by a signal
    } cases[] = {
            {"pointcloud/grid.h5", "536870912", true, Hdf5FileCheck::LOOK_SOUND},
            {"streetview/v2.sv", "536870912", true, Hdf5FileCheck::LOOK_SOUND},
            {"pointcloud/pcl_ascii.pcd", "536870912", true, Hdf5FileCheck::LOOK_SOUND},
            {"Format/refused/handles_beyond_file.h5", "536870912", true,
             Hdf5FileCheck::LOOK_DAMAGED},
            {"pointcloud/damaged/metadata_cache_allocation.h5", "536870912", true,
             Hdf5FileCheck::LOOK_DAMAGED},
            {"pointcloud/grid_crash.h5", "536870912", true, Hdf5FileCheck::LOOK_DAMAGED},
            {"streetview/damaged.sv", "536870912", true, Hdf5FileCheck::LOOK_DAMAGED},
            {"streetview/damaged/attribute_close.sv", "536870912", true,
             Hdf5FileCheck::LOOK_DAMAGED},
            {"Format/refused/group_count_crash.h5", "536870912", true, Hdf5FileCheck::LOOK_DAMAGED},
            {"Format/refused/attribute_type_undecodable.h5", "536870912", true,
             Hdf5FileCheck::LOOK_DAMAGED},
            {"Format/refused/root_continuation_undefined.h5", "536870912", true,
             Hdf5FileCheck::LOOK_DAMAGED},
            {"pointcloud/grid.h5", "536870912", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = Data(c.file);
        const std::string parent = std::to_string(c.ownParent ? ::getpid() : ::getpid() + 1);
        char* argv[] = {const_cast<char*>(TARN_HDF5_LOOK_PROGRAM), const_cast<char*>(file.c_str()),
                        const_cast<char*>(c.memoryLimit),          const_cast<char*>("10"),
                        const_cast<char*>(parent.c_str()),         nullptr};
        pid_t look = -1;
        ASSERT_EQ(::posix_spawn(&look, TARN_HDF5_LOOK_PROGRAM, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(look, &status, 0), look);
        if (c.exitCode < 0) {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        }
    }
}

// The look run in the calling process (the fuzz harness's way) comes to the child's verdict on
// files the library does not crash on, and leaves no object of the library open.
TEST(Hdf5FileCheck, TheWalkInTheCallingProcessAgreesWithTheChild) {
    Folder folder;
    // The start of a sound file: the library knows it for HDF5, but cannot open it.
    const std::string cut = (folder.path / "cut.h5").string();
    {
        std::ifstream in(Data("pointcloud/grid.h5"), std::ios::binary);
        std::string head(96, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(cut, std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    const struct {
        std::string file;
        bool sound;
    } cases[] = {
            {Data("pointcloud/grid.h5"), true},
            {Data("pointcloud/potree.h5"), true},
            {Data("streetview/v2.sv"), true},
            {Data("Format/mirror.h5"), true},
            {Data("Format/refused/handles_beyond_file.h5"), false},
            {Data("Format/refused/unwalkable_symbol_table.h5"), false},
            {Data("Format/refused/member_outside_compound.h5"), false},
            {Data("Format/refused/heap_object_beyond_sequence.h5"), false},
            // A global heap whose free space gives no size: the library's reading of the heap
            // never ends.
            {Data("Format/refused/heap_free_space_of_no_size.h5"), false},
            // An attribute message whose space claims 26,120 bytes of a 56-byte message: the
            // library decodes it (and copies the values from past its buffer) on every call
            // that reads an attribute of the group, so the walk does not ask it.
            {Data("streetview/damaged/attribute_space_beyond_message.sv"), false},
            {Data("pointcloud/grid_crash.h5"), false},
            // A text attribute whose global heap object claims 4 MiB, far more than its value's
            // length: the library copies the whole object into a buffer sized for the length.
            {Data("streetview/damaged.sv"), false},
            // An attribute name with no zero byte inside its length: the library copies it up
            // to the next zero byte, past the header's buffer.
            {Data("streetview/damaged/attribute_name_unended.sv"), false},
            // Both crashed the library before their types and symbol tables were measured.
            {Data("Format/refused/attribute_type_undecodable.h5"), false},
            {Data("Format/refused/group_count_crash.h5"), false},
            // A dataset kept in its header (compact) whose header keeps no bytes of it: the
            // library copied its elements from a null pointer.
            {Data("Format/refused/compact_data_of_no_bytes.h5"), false},
            // The same for a dataset of lists, whose stored lengths are read from those bytes.
            {Data("Format/refused/compact_sequences_of_no_bytes.h5"), false},
            // A shared attribute of a record version the library does not know: it failed to
            // decode it and closed the half-built table of the root's attributes.
            {Data("Format/refused/attribute_shared_of_unknown_version.h5"), false},
            // A dataset's compound type with a member type of no size: opening the dataset,
            // the library divided by that size.
            {Data("Format/refused/member_type_of_no_size.h5"), false},
            // The root group's header continued at the undefined address: opening the file,
            // the library copied the chunk from a null pointer.
            {Data("Format/refused/root_continuation_undefined.h5"), false},
            // The same header continued past the end of the file, and a header of the second
            // version continued at the undefined address (its own checksum intact), or in a
            // chunk whose checksum is not its bytes'.
            {Data("Format/refused/root_continuation_beyond_file.h5"), false},
            {Data("Format/refused/root_continuation_undefined_second_version.h5"), false},
            {Data("Format/refused/root_continuation_checksum_wrong.h5"), false},
            // A shared attribute whose record names a header (the superblock's address), as
            // no attribute is shared: the library failed to read an attribute from there and
            // closed the half-built table of the root's attributes.
            {Data("Format/refused/attribute_shared_in_a_header.h5"), false},
            // An attribute whose type claims 4 bytes, fewer than a type's head: the library
            // decoded the type on into the space's bytes, failed on the space, and closed the
            // half-built table of the root's attributes.
            {Data("Format/refused/attribute_type_shorter_than_its_head.h5"), false},
            // A group linked from inside itself whose header counts one link to it: the
            // library's visit descended into it without end.
            {Data("Format/refused/group_inside_itself.h5"), false},
            // The root group's local heap, whose one free block names itself as the next: the
            // library's reading of the free list went round it, taking memory for each turn
            // until none was left.
            {Data("Format/refused/heap_free_list_round.h5"), false},
            {cut, false},
            {Data("pointcloud/pcl_ascii.pcd"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Hdf5FileCheck::walk(c.file), c.sound);
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
    }
    Hdf5FileCheck::forget();
    EXPECT_EQ(Settled(cut), Verdict::Damaged);
}

// A file whose data lies in a named pipe that no one writes: the look reading it never ends.
// The frame loop's question is answered at once while the look runs; at the time limit the
// file is left unchecked (and not opened), not called damaged, and that is remembered.
TEST(Hdf5FileCheck, ALookThatDoesNotEndLeavesTheFileUncheckedWithoutWaiting) {
    Hdf5FileCheck::forget();
    Folder folder;
    const std::string pipe = (folder.path / "never.raw").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string path = (folder.path / "external.h5").string();
    {
        const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        const hsize_t count = 64;
        const hid_t space = H5Screate_simple(1, &count, nullptr);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        ASSERT_GE(H5Pset_external(creation, pipe.c_str(), 0, count), 0);
        const hid_t dataset = H5Dcreate2(file, "data", H5T_NATIVE_UCHAR, space, H5P_DEFAULT,
                                         creation, H5P_DEFAULT);
        ASSERT_GE(dataset, 0);
        H5Dclose(dataset);
        H5Pclose(creation);
        H5Sclose(space);
        H5Fclose(file);
    }
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Hdf5FileCheck::request(path), Verdict::Pending);
    EXPECT_EQ(Hdf5FileCheck::request(path), Verdict::Pending);
    // Not a speed target: the answer must not wait for the look's time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 4s);
    TarnTest::LogCapture log;
    EXPECT_FALSE(Hdf5FileCheck::check(path)); // waits for the look
    EXPECT_TRUE(log.contains("Hdf5FileCheck::check() -> file could not be checked : " + path))
            << log.all();
    EXPECT_FALSE(log.contains("damaged file")) << log.all();
    EXPECT_EQ(Hdf5FileCheck::request(path), Verdict::Unchecked);

    // A file that changes is looked at again.
    std::filesystem::remove(path);
    std::filesystem::copy_file(Data("pointcloud/grid.h5"), path);
    EXPECT_EQ(Settled(path), Verdict::Sound);
}

} // namespace

/*
 * Writes random projects as JSON, reads them back, writes them again and expects the same text,
 * for versions 3 and 4. The generator fills a project in dependency order: flags first, then for
 * each machine its states, its initial state and the transitions that join those states by id. Its
 * one random engine is shared by every helper, so adding or moving a draw changes all projects
 * after it.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

using namespace Tarn::VisualFSM;

namespace {

/// Random projects within what both versions hold: distinct ids that fit 16 bits, known flag
/// operators, an automatic setting on every automatic transition.
class RandomProjects {
public:
    // The same seed repeats the same projects with the same build; the standard distributions may
    // give other numbers with another library.
    explicit RandomProjects(unsigned seed) : mRandom(seed) {}

    void fill(FSMProject& project, int machines) {
        project.flagSet = std::make_unique<FlagSet>();
        for (int i = 0, count = pick(0, 4); i < count; ++i) project.flagSet->add(text(1, 8));
        for (int i = 0; i < machines; ++i) machine(project);
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mRandom); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    float number() { return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(mRandom); }
    std::string text(int low, int high) {
        std::string result;
        // Characters run from 'A' (65) to 'z' (122), which takes in the brackets and the backslash
        // between the two alphabets, so JSON escaping is exercised too.
        for (int i = 0, length = pick(low, high); i < length; ++i)
            result += static_cast<char>(pick('A', 'z'));
        return result;
    }

    void runnables(RunnableList& list) {
        using namespace RunnableField;
        for (int i = 0, count = pick(0, 4); i < count; ++i) {
            Runnable& r = list.append();
            // Gives methods -1 to 7, with a one in ten chance of 9 instead; 8 is not produced.
            r.setMethod(pick(-1, 8) == 8 ? 9 : pick(-1, 7));
            switch (r.method) {
            case kMethodSetActive: r.setBoolAt(kActive, chance(50)); break;
            case kMethodPlayAnimation:
                r.setBoolAt(kLoop, chance(50));
                r.setTextAt(kAnimation, kAnimationSize, text(0, 12));
                break;
            case kMethodFade:
                r.setBoolAt(kFadeIn, chance(50));
                r.setFloatAt(kFadeDuration, chance(30) ? 0.0f : number());
                break;
            case kMethodSetOpacity: r.setFloatAt(kOpacity, number()); break;
            case kMethodSetAutoRotate: r.setBoolAt(kAutoRotate, chance(50)); break;
            case kMethodSetFlag:
            case kMethodUnsetFlag: r.setTextAt(kFlag, kFlagSize, text(0, 10)); break;
            case kMethodNavigateTo:
                r.setTextAt(kStage, kStageSize, text(0, 7));
                r.setFloatAt(kX, number());
                r.setFloatAt(kY, number());
                r.setFloatAt(kZ, number());
                break;
            default: break;
            }
        }
    }

    void machine(FSMProject& project) {
        FSM* m = project.createFSM(text(0, 10), Tarn::UUID{}, pick(-1, 40));
        std::set<int> ids;
        auto freshId = [&] {
            // States and transitions of a machine share this set, because byId holds both. A taken
            // id is drawn again; at most 14 of 3001 are needed, so the loop ends quickly.
            int id;
            do id = pick(0, 3000);
            while (!ids.insert(id).second);
            return id;
        };
        for (int i = 0, count = pick(0, 6); i < count; ++i) {
            State* s = m->createState(text(0, 10), Tarn::UUID{}, freshId(), nullptr);
            s->x = number();
            s->y = number();
            runnables(s->runnables);
        }
        if (!m->states.empty() && chance(80))
            m->initialState = m->states[pick(0, int(m->states.size()) - 1)];
        const auto& events = FSMVocabulary::Get().events;
        for (int i = 0, count = m->states.empty() ? 0 : pick(0, 8); i < count; ++i) {
            Link link{m->states[pick(0, int(m->states.size()) - 1)]->id, pick(0, 4),
                      m->states[pick(0, int(m->states.size()) - 1)]->id,
                      chance(70) ? kInputPin : pick(-32768, -1)};
            // The link is the key in the machine's map, so a repeat is dropped before an id is
            // spent on it, and a machine may get fewer than count transitions.
            if (m->links.count(link)) continue;
            std::string name =
                    chance(85) ? events[pick(0, int(events.size()) - 1)] : "x" + text(0, 8);
            Transition* t = m->createTransition(name, Tarn::UUID{}, freshId(), link, nullptr);
            t->isAuto = chance(40);
            if (t->isAuto) t->autoSetting = AutoSetting{chance(50), chance(20) ? 0.0f : number()};
            t->flagChecks.clear();
            for (int c = 0, checks = pick(0, 3); c < checks; ++c) {
                // One check in four has no binary operator (-1), the others have 1 or 2; the unary
                // operator is unset (-1) or 0.
                t->flagChecks.push_back(
                        FlagCheck{pick(-1, 2) == 0 ? -1 : pick(1, 2), pick(-1, 0), text(0, 6)});
            }
            runnables(t->runnables);
        }
        // The reader sets the counter to the largest id, or to 100 when all ids are lower. Another
        // value here would come back changed and break the text comparison.
        int largest = 100;
        for (int id : ids) largest = std::max(largest, id);
        m->incremental = largest;
    }

    std::mt19937 mRandom;
};

TEST(FSMJsonRandom, MachinesWrittenAndReadBackAreEqualInBothVersions) {
    for (int version : {3, 4}) {
        RandomProjects random(1234u + version);
        int machines = 0;
        while (machines < 1000) {
            FSMProject project;
            // Sizes alternate 1, 2, 1, 2, as the total modulo 3 is 0, then 1, then 0 again; the
            // loop stops at exactly 1000.
            const int count = 1 + machines % 3;
            random.fill(project, count);
            machines += count;
            nlohmann::ordered_json written;
            ASSERT_TRUE(SaveFSMProject(&project, written, version));
            FSMProject* loaded = nullptr;
            ASSERT_TRUE(LoadFSMProject(loaded, nlohmann::json::parse(written.dump())));
            std::unique_ptr<FSMProject> owner(loaded);
            nlohmann::ordered_json again;
            ASSERT_TRUE(SaveFSMProject(loaded, again, version));
            // A value the writer drops is absent from both texts and goes unnoticed here, so
            // version 4 also compares the models below.
            ASSERT_EQ(again.dump(), written.dump())
                    << "version " << version << ", after " << machines << " machines";
            ASSERT_EQ(loaded->fsmsByUuid.size(), project.fsmsByUuid.size());
            if (version == 4) {
                // Version 4 holds every automatic setting whole.
                for (const auto& [uuid, machine] : project.fsmsByUuid) {
                    for (const auto& [link, t] : machine->links) {
                        const Transition* back = loaded->findFSM(uuid)->links.at(link);
                        // A smart setting may be written with the duration of the previous state's
                        // fade instead of its own, so it is not compared.
                        if (!t->autoSetting || !t->autoSetting->useSmartDuration) {
                            ASSERT_EQ(back->autoSetting, t->autoSetting);
                        }
                        ASSERT_EQ(back->isAuto, t->isAuto);
                    }
                }
            }
        }
    }
}

} // namespace

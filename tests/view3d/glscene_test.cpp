/*
 * Tests the scene as owner of its objects and of the render arrays. Objects append their data to
 * the arrays when constructed, and registering them in one of the maps hands them to the scene,
 * which frees them on a rebuild or in its destructor. Counted objects show how often that happens,
 * and real spheres, bonds and cubes show what remains in the arrays after removal, depth ordering
 * and repeated rebuilding. The content hash is tested as a sign of changed arrays.
 */
#include "scene_checks.h"
#include "view3d/glbond.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glspin.h"
#include "view3d/glunitcell.h"
#include "model/guidetotheeye.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Counts its destructions, to see what the scene frees.
struct Counted : GLObject {
    // The counter is written in the destructor, so it has to outlive the object and the scene that
    // owns it. An alpha below 1 makes addActor() file the object as transparent.
    explicit Counted(int* deaths, float alpha = 1.f) : GLObject(QString(), Eigen::Vector3d::Zero(), 100), deaths(deaths)
    {
        color[3] = alpha;
    }
    ~Counted() override { ++*deaths; }
    int pickableElements() override { return 1; }
    void setSelected(bool f) override { selected = f; }
    // Counted apart from the destructions, because the scene can remove an object's data and yet
    // keep the object.
    void deleteObjectData() override { ++removed; }
    void GLCode() override {}
    int* deaths;
    int removed = 0;
};

Eigen::MatrixXd red()
{
    Eigen::MatrixXd c(4, 1);
    c << 1, 0, 0, 1;
    return c;
}

} // namespace

TEST(GLScene, StartsEmptyWithIdentityRotations)
{
    GLScene s;
    EXPECT_TRUE(s.actors.empty() && s.transparentActors.empty() && s.texts.empty());
    EXPECT_TRUE(s.sceneRotation.isIdentity() && s.lightRotation.isIdentity());
    // Sizes in floats. Code that steps through the arrays, as the tests do, depends on these two
    // numbers.
    EXPECT_EQ(s.instanceSize, 42);
    EXPECT_EQ(s.vertexSize, 11);
    for (int c : s.instanceCount)
        EXPECT_EQ(c, 0);
}

TEST(GLScene, OpaqueAndTransparentIdsCountSeparately)
{
    GLScene s;
    int deaths = 0;
    auto* a = new Counted(&deaths, 1.f);
    auto* t = new Counted(&deaths, 0.5f);
    auto* b = new Counted(&deaths, 1.f);
    // addActor() hands its argument back, so an object can be created and registered in one
    // expression.
    EXPECT_EQ(s.addActor(a), a);
    EXPECT_EQ(s.addActor(t), t);
    EXPECT_EQ(s.addActor(b), b);
    EXPECT_EQ(s.actors.at(0), a);
    // b was added third but gets id 1: the transparent object in between took id 0 of its own map.
    EXPECT_EQ(s.actors.at(1), b);
    EXPECT_EQ(s.transparentActors.at(0), t);
    // The transparent object's id finds the opaque object under the same id.
    EXPECT_EQ(s.getActor(0), a);
    EXPECT_EQ(s.getActor(2), nullptr);
    // Null is ignored and uses up no id, so the size below is still 2.
    EXPECT_EQ(s.addActor(nullptr), nullptr);
    EXPECT_EQ(s.actors.size(), 2u);
    EXPECT_EQ(s.addText(nullptr), nullptr);
}

TEST(GLScene, AnObjectInSeveralMapsIsFreedOnce)
{
    int deaths = 0;
    {
        GLScene s;
        auto* o = new Counted(&deaths);
        s.addActor(o);
        s.addActor(o); // a second time under a new key
        GLScene::insertNext(s.labelActors, o);
        GLScene::insertNext(s.axisActors, new Counted(&deaths));
        GLScene::insertNext(s.legendActors, new Counted(&deaths));
        s.addText(new GuideToTheEye(QStringLiteral("text")));
        EXPECT_EQ(s.actors.size(), 2u);
        s.deleteAllActors();
        // The object o sits under two keys in actors and once in labelActors but counts once; the
        // axis and legend objects make it 3.
        EXPECT_EQ(deaths, 3);
        EXPECT_TRUE(s.actors.empty() && s.labelActors.empty() && s.texts.empty());
        s.addActor(new Counted(&deaths));
        EXPECT_EQ(s.actors.begin()->first, 0); // ids start again at 0
    }
    EXPECT_EQ(deaths, 4); // the destructor frees what is left
}

TEST(GLScene, UnregisteredObjectsStayTheCallers)
{
    int deaths = 0;
    // Lives on the stack and is not registered, so the scene must not delete it.
    Counted own(&deaths);
    {
        GLScene s;
        s.addActor(new Counted(&deaths));
        s.deleteAllActors();
    }
    // The count is read while own still exists, so the one death is that of the registered object.
    EXPECT_EQ(deaths, 1);
}

TEST(GLScene, ExtraObjectsGoNewestFirstAndAreFreed)
{
    int deaths = 0;
    GLScene s;
    auto* first = new Counted(&deaths), *second = new Counted(&deaths), *shared = new Counted(&deaths);
    GLScene::insertNext(s.extraObjects, first);
    GLScene::insertNext(s.extraObjects, second);
    GLScene::insertNext(s.extraObjects, shared);
    // Now in two maps: removing the extra objects may take its data away but must not free it,
    // since actors still points to it.
    s.addActor(shared);
    s.deleteExtraObjects();
    EXPECT_TRUE(s.extraObjects.empty());
    EXPECT_EQ(deaths, 2); // the one still in actors stays
    // Its data were removed all the same, exactly once.
    EXPECT_EQ(shared->removed, 1);
    EXPECT_EQ(s.getActor(0), shared);
}

TEST(GLScene, ReadOutBondsAreRemovedFromTheTailOfTheCylinders)
{
    GLScene s;
    const Eigen::Vector4d c(1, 0, 0, 1);
    // Writes the first cylinder, which has to survive; the bond object itself is already gone.
    GLBond(QString(), &s, Eigen::Vector3d::Zero(), Eigen::Vector3d(0, 0, 1), 0.1, c, c, false, 10);
    // These two are appended behind it. Taking the newest away first means that each removal cuts
    // the end of the array and no other instance has to move.
    for (int i = 0; i < 2; ++i)
        GLScene::insertNext(s.extraObjects, new GLBond(QString(), &s, Eigen::Vector3d(i, 0, 0), Eigen::Vector3d(1, 0, 0),
                                                       0.061, c, c, false, 100));
    EXPECT_EQ(s.instanceCount[GLScene::Cylinders], 3);
    s.deleteExtraObjects();
    EXPECT_EQ(s.instanceCount[GLScene::Cylinders], 1);
    // One instance of 42 floats remains, so the data shrink together with the count.
    EXPECT_EQ(s.instances[GLScene::Cylinders].size(), 42u);
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

TEST(GLScene, DeleteAllActorsEmptiesEveryArrayAndKeepsRotations)
{
    GLScene s;
    // Not a rotation, but a value that differs from the identity of a new scene, so a reset would
    // be noticed.
    s.sceneRotation = Eigen::Matrix3d::Zero();
    // Temporaries will do here, since their data stay in the arrays after they are destroyed. The
    // mix of flags and alphas fills several groups and meshes.
    GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, red(), false, 10);
    GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, red(), true, 10);
    GLCube(QString(), &s, Eigen::Vector3d::Zero(), 1, Eigen::Vector4d(1, 0, 0, 0.5), 100);
    GLCube(QString(), &s, Eigen::Vector3d::Zero(), 1, Eigen::Vector4d(1, 0, 0, 1), 100);
    GLCoordinates(&s, Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ(), 0.07, 0.2, 0.55, 1,
                  0, 10);
    s.deleteAllActors();
    EXPECT_TRUE(s.sceneRotation.isZero());
    for (int g = 0; g < GLScene::instancedGroups; ++g) {
        EXPECT_TRUE(s.groupVertices[size_t(g)].empty() && s.instances[size_t(g)].empty() &&
                    s.groupIndices[size_t(g)].empty());
        EXPECT_EQ(s.instanceCount[size_t(g)], 0);
    }
    for (auto* v : {&s.transparentVertices, &s.axesVertices, &s.legendVertices, &s.meshVertices})
        EXPECT_TRUE(v->empty());
    for (auto* i : {&s.transparentIndices, &s.axesIndices, &s.legendIndices, &s.meshIndices})
        EXPECT_TRUE(i->empty());
    EXPECT_EQ(s.transparentVertexCount + s.axesVertexCount + s.legendVertexCount + s.meshVertexCount, 0);
    EXPECT_TRUE(s.axisActors.empty());
    // The next sphere builds the prototype again with its own resolution.
    GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, red(), false, 20);
    // Resolution 20 gives 21 x 21 vertices of 11 floats, 4851 in all. A prototype kept from
    // resolution 10 would give 11 * 11 * 11 = 1331.
    EXPECT_EQ(s.groupVertices[GLScene::Spheres].size(), 21u * 21u * 11u);
}

TEST(GLScene, DepthOrderingSortsBackToFrontAndDropsUnregisteredTriangles)
{
    GLScene s;
    const Eigen::Vector4d half(0, 0, 1, 0.5);
    // Unregistered transparent temporary first.
    GLCube(QString(), &s, Eigen::Vector3d(0, 0, 9), 1, half, 100);
    auto* nearer = new GLCube(QString(), &s, Eigen::Vector3d(0, 0, 2), 1, half, 100);
    auto* farther = new GLCube(QString(), &s, Eigen::Vector3d(0, 0, -3), 1, half, 100);
    auto* tie = new GLCube(QString(), &s, Eigen::Vector3d(1, 0, -3), 1, half, 100);
    s.addActor(nearer);
    s.addActor(farther);
    s.addActor(tie);
    // The ordering rewrites both the indices and each indexStart, so the old state is saved for
    // the comparison.
    const std::vector<uint32_t> before = s.transparentIndices;
    const int farStart = farther->indexStart, nearStart = nearer->indexStart;
    s.reorderTransparent(Eigen::Vector3d::UnitZ());
    // Three of the four cubes are left. The check stops the test before the loop below could read
    // past the end.
    ASSERT_EQ(s.transparentIndices.size(), 3u * 72u);
    // Seen along +z the lower z is farther away, so z = -3 comes before z = 2. The keys are given
    // out again in drawing order.
    EXPECT_EQ(s.transparentActors.at(0), farther);
    EXPECT_EQ(s.transparentActors.at(1), tie); // equal depth: registration order
    EXPECT_EQ(s.transparentActors.at(2), nearer);
    EXPECT_EQ(farther->indexStart, 0);
    // Third in order, behind two cubes of 72 indices each.
    EXPECT_EQ(nearer->indexStart, 144);
    for (int i = 0; i < 72; ++i) {
        EXPECT_EQ(s.transparentIndices[size_t(i)], before[size_t(farStart + i)]);
        // The triangles move as a block; within a cube their order is unchanged.
        EXPECT_EQ(s.transparentIndices[size_t(144 + i)], before[size_t(nearStart + i)]);
    }
}

TEST(GLScene, RebuiltManyTimesHoldsOnlyTheLastScene)
{
    // Run under LeakSanitizer in the test build: every registered object is freed by the rebuild.
    GLScene s;
    const Eigen::Vector4d blue(0, 0, 1, 1), glass(0, 0, 1, 0.4);
    for (int round = 0; round < 100; ++round) {
        // Clears at the start of a round and not at its end, so the last scene is left for the
        // counts and for the destructor.
        s.deleteAllActors();
        for (int i = 0; i < 5; ++i) {
            s.addActor(new GLSphere(QStringLiteral("Fe"), &s, Eigen::Vector3d(i, 0, 0), 0.3, red(), false, 8));
            // Glass for i = 0, 2 and 4, blue for i = 1 and 3.
            GLSpin(QStringLiteral("Fe"), &s, Eigen::Vector3d(i, 0, 0), Eigen::Vector3d(0, 0, 2), 0.07, 0.3, 0.55,
                   i % 2 ? blue : glass, true, QStringLiteral("(0 0 2)"), false, 8);
            GLSpin(QStringLiteral("x"), &s, Eigen::Vector3d(i, 0, 0), Eigen::Vector3d(2, 0, 0), 0.07, 0.3, 0.55, blue,
                   false, QString(), false, 8, ArrowRole::CartesianAxis);
        }
        GLUnitCell(&s, Eigen::Vector3d(4, 0, 0), Eigen::Vector3d(0, 4, 0), Eigen::Vector3d(0, 0, 4), 0.02, 0, 1, 0, 1,
                   0, 1, true, true, 8);
        // deleteExtraObjects() is not called in this test, so the rebuild has to free this bond.
        GLScene::insertNext(s.extraObjects, new GLBond(QString(), &s, Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0),
                                                       0.061, blue, blue, false, 8));
        s.addText(new GuideToTheEye(QStringLiteral("text")));
    }
    // Five atoms and the two opaque heads; the three glass arrows with their shafts and caps.
    EXPECT_EQ(s.actors.size(), 7u);
    // Three glass arrows of four objects each.
    EXPECT_EQ(s.transparentActors.size(), 12u);
    EXPECT_EQ(s.labelActors.size(), 10u);
    EXPECT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

// The content hash tells apart every change a frame would show: a selection flag, a moved instance, an
// emptied scene; and words that differ only in their sign bits, in pairs, do not cancel.
TEST(GLScene, TheContentHashSeesEveryChangeOfTheArrays)
{
    GLScene s;
    Eigen::MatrixXd red(4, 1);
    red << 1, 0, 0, 1;
    auto* a = new GLSphere(QString(), &s, Eigen::Vector3d(1, 0, 0), 0.5, red, false, 10);
    s.addActor(a);
    s.addActor(new GLSphere(QString(), &s, Eigen::Vector3d(-1, 0, 0), 0.5, red, false, 10));
    const std::uint64_t first = s.contentHash();
    // Hashing twice gives the same value, so the call itself changes nothing that counts.
    EXPECT_EQ(s.contentHash(), first);
    a->setSelected(true);
    const std::uint64_t selected = s.contentHash();
    EXPECT_NE(selected, first);
    a->setSelected(false);
    // Back in the old state the old value returns: the hash depends on the contents and not on how
    // they came about.
    EXPECT_EQ(s.contentHash(), first);
    s.instances[GLScene::Spheres][3] += 0.25f; // the first sphere moved along x
    EXPECT_NE(s.contentHash(), first);
    s.deleteAllActors();
    EXPECT_NE(s.contentHash(), first);

    // Chains the bit patterns of the doubles through scenehash::mix, starting from 0. memcpy reads
    // the bits without breaking the aliasing rules.
    const auto hashOf = [](std::initializer_list<double> values) {
        std::uint64_t h = 0;
        for (double v : values) {
            std::uint64_t w;
            std::memcpy(&w, &v, 8);
            h = scenehash::mix(h, w);
        }
        return h;
    };
    // 1.0 and -1.0 differ in bit 63 alone. Under a plain xor followed by multiplication with an
    // odd number, such a flip stays in bit 63, and the flip in the next word undoes it, so both
    // pairs would collide.
    EXPECT_NE(hashOf({0.5, -1.0, 1.0}), hashOf({0.5, 1.0, -1.0}));
    EXPECT_NE(hashOf({0.5, 1.0, 1.0}), hashOf({0.5, -1.0, -1.0}));
}

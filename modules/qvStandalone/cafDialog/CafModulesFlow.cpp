/*
 * Takes the photos of a collection from their required module ids to a stored choice and back onto
 * the photos. Photos with the same list of candidate cids form one group, and that list is the key
 * under which the choice is stored and looked up. Collecting comes first, then the dialog, then
 * applying, which reads the choices from the storage and not from the dialog.
 */
#include "modules/qvStandalone/cafDialog/CafModulesFlow.h"

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/caf/CAFUserDecisionsStorage.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"

#include <UtilsDllLumetrav1/Singleton.h>

namespace {
/// Unblocks database reloading however the flow ends.
class ReloadingBlock
{
public:
    explicit ReloadingBlock(CAFModulesManager* manager) : m_manager(manager)
    {
        m_manager->setCafDbReloadingBlocked(true);
    }
    ~ReloadingBlock() { m_manager->setCafDbReloadingBlocked(false); }
    // A copy's destructor would lift the block while the flow is still running.
    ReloadingBlock(const ReloadingBlock&) = delete;
    ReloadingBlock& operator=(const ReloadingBlock&) = delete;

private:
    CAFModulesManager* m_manager;
};
} // namespace

CCafDialog::CafModuleUsingState manageCafModules(QWidget* parent, CFilesCollectionList* collection,
                                                 bool askAboutDecidedCafsAgain)
{
    // Held across the dialog as well: its event loop keeps handling events, and a reload in
    // between could leave the collected cids and names out of step with the database.
    const ReloadingBlock block(Singleton<CAFModulesManager>::instance());
    CafGroupNames names;
    const CafGroups groups = collectCafGroups(collection, names);
    const CCafDialog::CafModuleUsingState state =
        runCafDialog(parent, groups, names, askAboutDecidedCafsAgain);
    // Runs over all groups, not just those shown, and also after a cancelled dialog, so photos
    // with earlier choices get their module too.
    applyCafDecisions(collection, groups);
    return state;
}

QStringList moduleCidsForIds(const QStringList& ids, CAFModulesManager* manager,
                             QHash<QString, CAFModulesManager::ModuleInfo>& idCache, CafNames& names)
{
    QStringList cids;
    // Variants of one body (aspect ratios of a compact, say) each match the
    // same module; the photo's choice still lists it once.
    const auto append = [&cids](const QString& cid) {
        // Empty cids skip the duplicate check, so each unknown id keeps its place: ids giving "a",
        // "a", "", "" become "a", "", "".
        if (cid.isEmpty() || !cids.contains(cid))
            cids << cid;
    };
    for (const QString& id : ids) {
        auto info = idCache.constFind(id);
        if (info == idCache.constEnd())
            info = idCache.insert(id, manager->getModuleInfo(id));
        append(info->cid);
        names.insert(info->cid, info->name);
    }
    // Unknown ids have left an entry under the empty cid, which is not a module to name.
    names.remove(QString());
    return cids;
}

CafGroups collectCafGroups(CFilesCollectionList* collection, CafGroupNames& names)
{
    CafGroups groups;
    if (!collection)
        return groups;
    // Shared by all rows, so a module id that many photos have in common is looked up once.
    QHash<QString, CAFModulesManager::ModuleInfo> idCache;
    CAFModulesManager* manager = Singleton<CAFModulesManager>::instance();
    for (int row = 0; row < collection->count(); ++row) {
        const CFileItem* item = collection->itemAt(row);
        if (!item || item->kind != SourceItem)
            continue;
        const QStringList ids = item->attribute(faRequiredModules).toStringList();
        if (ids.isEmpty())
            continue;
        CafNames photoNames;
        const QStringList key =
            CAFUserDecisionsStorage::groupKey(moduleCidsForIds(ids, manager, idCache, photoNames));
        // None of the photo's ids led to a known module, so there is nothing to choose from.
        if (key.isEmpty())
            continue;
        // A module's name carries the body it was matched for, and one module
        // serves every body of its mount: the group's first photo names it,
        // as it names the group in the dialog's header.
        if (!names.contains(key))
            names.insert(key, photoNames);
        groups[key] << QFileInfo(item->attribute(faSourcePath).toString());
    }
    return groups;
}

CafGroups filterUndecidedCafGroups(const CafGroups& groups, const CAFUserDecisionsStorage& storage)
{
    CafGroups undecided;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        if (!storage.hasDecisionModuleFile(it.key()))
            undecided.insert(it.key(), it.value());
    return undecided;
}

CCafDialog::CafModuleUsingState runCafDialog(QWidget* parent, const CafGroups& groups,
                                             const CafGroupNames& names, bool askAboutDecidedCafsAgain)
{
    CAFUserDecisionsStorage& storage = CAFUserDecisionsStorage::instance();
    const CafGroups shown = askAboutDecidedCafsAgain ? groups : filterUndecidedCafGroups(groups, storage);
    // Nothing to ask: no dialog opens and the storage stays untouched.
    if (shown.isEmpty())
        return CCafDialog::eAllChoicesApplied;
    CCafDialog dialog(shown, names, parent);
    // Any other way of closing the dialog leaves the stored choices as they were, yet the state is
    // still read from the dialog below.
    if (dialog.exec() == QDialog::Accepted) {
        storage.setDecisions(dialog.checkedCafs());
        // Written now, not only at exit, so a crash does not lose the choices.
        storage.save();
    }
    return dialog.cafModuleUsingState();
}

void applyCafDecisions(CFilesCollectionList* collection, const CafGroups& groups)
{
    if (!collection)
        return;
    const CAFUserDecisionsStorage& storage = CAFUserDecisionsStorage::instance();
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        const QString cid = storage.decision(it.key());
        for (const QFileInfo& file : it.value()) {
            // A file the collection no longer finds is skipped.
            if (CFileItem* item = collection->itemForFile(file))
                item->setCafModule(cid);
        }
    }
}

#pragma once

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "modules/qvStandalone/cafDialog/CafDialog.h"

class CAFUserDecisionsStorage;
class CFilesCollectionList;
class QWidget;

/// The module selection flow: groups the source photos of `collection` by
/// their candidate modules, asks the user about the groups that need it (all
/// of them with `askAboutDecidedCafsAgain`), stores the choices, writes each
/// grouped photo's module file and returns the module button's state.
/// Database reloading stays blocked meanwhile.
CCafDialog::CafModuleUsingState manageCafModules(QWidget* parent, CFilesCollectionList* collection,
                                                 bool askAboutDecidedCafsAgain);

/// Source photos by group key (the non-empty cids of their modules, in match
/// order); fills `names` with each group's module names, as its first photo's
/// body gives them. Photos without a known candidate module are in no group.
CafGroups collectCafGroups(CFilesCollectionList* collection, CafGroupNames& names);
/// The cids of `ids`, in order (empty for an id the database does not know),
/// and their display names in `names`; asks the database once per id of
/// `idCache`'s run.
QStringList moduleCidsForIds(const QStringList& ids, CAFModulesManager* manager,
                             QHash<QString, CAFModulesManager::ModuleInfo>& idCache, CafNames& names);
/// Shows the dialog for the groups that need it and stores what was saved.
CCafDialog::CafModuleUsingState runCafDialog(QWidget* parent, const CafGroups& groups,
                                             const CafGroupNames& names, bool askAboutDecidedCafsAgain);
/// The groups to ask about: those without a chosen module (none stored, or
/// "None of the above", which reads back as none) or whose chosen module's
/// file is missing.
CafGroups filterUndecidedCafGroups(const CafGroups& groups, const CAFUserDecisionsStorage& storage);
/// Gives every photo of every group the module file of its group's stored
/// choice (an empty path when there is none).
void applyCafDecisions(CFilesCollectionList* collection, const CafGroups& groups);

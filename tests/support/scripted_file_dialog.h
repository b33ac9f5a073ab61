#pragma once

#include "window/export/file_export.h"

#include <deque>
#include <memory>
#include <vector>

// Stands for the user at the export's file dialogs, which it replaces while it lives: each
// dialog, to save or to open, takes the next answer given (cancelled when none is left), each
// "replace it?" the next reply (No when none is left), and everything asked is kept.
class ScriptedFileDialog {
public:
    ScriptedFileDialog() : m_scope(std::make_unique<Asker>(*this)) {}

    // The name as the user types it, and the filter chosen (-1: the one the dialog offered).
    void answer(const QString &path, int filter = -1) { answers.push_back({path, filter}); }
    void reply(bool replace) { replies.push_back(replace); }

    std::deque<FileAsker::Answer> answers;
    std::deque<bool> replies;
    std::vector<FileAsker::Question> questions;
    QStringList replaceQuestions; // the names each "replace it?" was about

private:
    class Asker : public FileAsker {
    public:
        explicit Asker(ScriptedFileDialog &user) : m_user(user) {}
        std::optional<Answer> askFile(QWidget *, const Question &question) override
        {
            m_user.questions.push_back(question);
            if (m_user.answers.empty())
                return std::nullopt;
            Answer answer = m_user.answers.front();
            m_user.answers.pop_front();
            if (answer.filter < 0)
                answer.filter = question.filter;
            return answer;
        }
        std::optional<QString> askFileToOpen(QWidget *, const Question &question) override
        {
            m_user.questions.push_back(question);
            if (m_user.answers.empty())
                return std::nullopt;
            const QString path = m_user.answers.front().path;
            m_user.answers.pop_front();
            return path;
        }
        bool confirmReplace(QWidget *, const QString &, const QString &path) override
        {
            m_user.replaceQuestions << path;
            if (m_user.replies.empty())
                return false;
            const bool replace = m_user.replies.front();
            m_user.replies.pop_front();
            return replace;
        }

    private:
        ScriptedFileDialog &m_user;
    };

    ScopedFileAsker m_scope;
};

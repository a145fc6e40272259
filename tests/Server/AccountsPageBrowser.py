#!/usr/bin/python3
"""Drives the content server's accounts page in Debian's headless Chromium, as a person does:
it types into the page's forms, presses its buttons and answers its questions. Run by the
server's tests against a server they started (see AccountsPageTest.cpp and the editor's
sharing test); it fails with a message on the first thing the page does wrong.

    AccountsPageBrowser.py share PAGE ADMIN PASSWORD PROJECT NEW_EMAIL
        signs in, adds the account NEW_EMAIL, shares PROJECT with it; prints the account's new
        password (shown once on the page) as JSON: {"password": "..."}
    AccountsPageBrowser.py tour PAGE ADMIN PASSWORD OTHER OTHER_PASSWORD OTHER_EDITOR_TOKEN
                                PROJECT EXPECTED_JSON
        a wrong password; an account of another domain, by its password and by its editor
        session; the page's lists (the projects with the snapshots, sizes and authors that
        EXPECTED_JSON gives); forms forged without their token, or sent from another site;
        disabling, enabling and a new password for an account; deleting a project, once
        declined and once confirmed; signing out.
    AccountsPageBrowser.py roles PAGE ADMIN PASSWORD STAFF STAFF_PASSWORD OTHER
        STAFF, no administrator, sees the roles, no password resets and no way to disable the
        administrator, and a reset of OTHER's password that the page's own script forges with
        the page's token is refused; ADMIN names STAFF an administrator, after which STAFF is
        offered the resets.
    AccountsPageBrowser.py paging PAGE ADMIN PASSWORD EDITOR EDITOR_PASSWORD NAMES_JSON
        the list of every project (NAMES_JSON: the projects there, in the list's order) page by
        page: while the first page is read, a second tab deletes the project its "Next
        projects" link goes on after and another of the page, and EDITOR's editor makes two
        projects; the next pages neither repeat nor skip a project; "First projects" goes back.
"""
import json
import os
import shutil
import sys
import tempfile
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import (StaleElementReferenceException, TimeoutException,
                                        WebDriverException)
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as seen
from selenium.webdriver.support.ui import WebDriverWait

WAIT_SECONDS = 30


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless=new', '--disable-gpu', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update',
                     '--disable-sync', '--window-size=1280,1024', '--user-data-dir=' + profile):
        options.add_argument(argument)
    # Chromium's sandbox cannot start as root; for any other user it stays on.
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def gone(element):
    """Whether an element has left the document: stale, or (while the next page replaces it)
    a node that Chromium no longer finds in the document."""
    try:
        element.is_enabled()
        return False
    except StaleElementReferenceException:
        return True
    except WebDriverException as error:
        if 'does not belong to the document' in str(error):
            return True
        raise


class Page:
    def __init__(self, driver, address):
        self.driver = driver
        self.address = address

    def wait(self, condition, what):
        try:
            return WebDriverWait(self.driver, WAIT_SECONDS).until(condition)
        except TimeoutException:
            raise AssertionError(f'{what} did not come; the page shows: '
                                 f'{self.driver.find_element(By.TAG_NAME, "body").text!r}')

    def open(self):
        self.driver.get(self.address)
        self.wait(seen.presence_of_element_located((By.TAG_NAME, 'main')), 'the page')

    def find(self, css, within=None):
        return (within or self.driver).find_element(By.CSS_SELECTOR, css)

    def finds(self, css, within=None):
        return (within or self.driver).find_elements(By.CSS_SELECTOR, css)

    def press(self, button, answer=None):
        """Presses a button and waits for the page it leads to; answer says what to answer the
        page's question with (True: OK, False: Cancel), when it asks one."""
        old = self.find('html')
        button.click()
        if answer is not None:
            alert = self.wait(seen.alert_is_present(), 'the question')
            if answer:
                alert.accept()
            else:
                alert.dismiss()
                return
        self.wait(lambda driver: gone(old), 'the next page')
        self.wait(seen.presence_of_element_located((By.TAG_NAME, 'main')), 'the next page')

    def type_into(self, field, text):
        field.clear()
        field.send_keys(text)

    def notice(self):
        found = self.finds('#notice')
        return found[0].text if found else ''

    def sign_in(self, email, password):
        self.open()
        form = self.find('#sign-in')
        self.type_into(self.find('input[name=email]', form), email)
        self.type_into(self.find('input[name=password]', form), password)
        self.press(self.find('#sign-in-button', form))

    def signed_in(self):
        return bool(self.finds('#signed-in'))

    def session_cookie(self):
        return self.driver.get_cookie('tessary_page')

    def account_row(self, email):
        rows = [row for row in self.finds('#accounts tbody tr')
                if row.get_attribute('data-email') == email]
        return rows[0] if rows else None

    def project_body(self, name):
        bodies = [body for body in self.finds('#projects tbody.project')
                  if body.get_attribute('data-name') == name]
        return bodies[0] if bodies else None

    def add_account(self, email):
        form = self.find('#add-account')
        self.type_into(self.find('input[name=email]', form), email)
        self.press(self.find('button', form))
        expect(self.find('#password-for').text == f'The password of {email}',
               f'the page names the new account: {self.find("#password-for").text!r}')
        password = self.find('#new-password').text
        expect(len(password) == 24 and password.isalnum(), f'a password of 24 letters: {password!r}')
        self.press(self.find('#back'))
        return password

    def share(self, project, email):
        body = self.project_body(project)
        expect(body is not None, f'the project {project} is listed')
        form = self.find('form.share', body)
        self.type_into(self.find('input[name=email]', form), email)
        self.press(self.find('button', form))


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def share(page, admin, password, project, new_email):
    page.sign_in(admin, password)
    expect(page.signed_in(), f'{admin} is signed in: {page.notice()!r}')
    new_password = page.add_account(new_email)
    expect(page.account_row(new_email) is not None, f'{new_email} is listed')
    page.share(project, new_email)
    expect(page.notice() == f'The project is shared with {new_email}.', page.notice())
    shares = [item.get_attribute('data-shared')
              for item in page.finds('li[data-shared]', page.project_body(project))]
    expect(shares == [new_email], f'the project lists its share: {shares}')
    print(json.dumps({'password': new_password}))


def forged_page(folder, action, fields):
    """A page of another site (a file of its own) whose form posts to the server at once."""
    inputs = ''.join(f'<input type="hidden" name="{name}" value="{value}">'
                     for name, value in fields.items())
    path = os.path.join(folder, 'forged.html')
    with open(path, 'w') as out:
        out.write(f'<!DOCTYPE html><html><body><form id="f" method="post" action="{action}">'
                  f'{inputs}</form><script>document.getElementById("f").submit()</script>'
                  f'</body></html>')
    return 'file://' + path


def tour(page, admin, password, other, other_password, other_token, project, expected, folder):
    driver = page.driver
    page.open()
    expect(page.find('#sign-in') is not None, 'the sign-in form')

    # A wrong password, then an account of another domain with its right password: neither
    # gets a session.
    page.sign_in(admin, 'not the password')
    expect(page.notice() == 'Wrong e-mail or password.', page.notice())
    expect(not page.signed_in() and page.session_cookie() is None, 'no session for a wrong password')
    page.sign_in(other, other_password)
    domain = admin.split('@')[1]
    expect(page.notice() == f'Only accounts of {domain} sign in here.', page.notice())
    expect(not page.signed_in() and page.session_cookie() is None, 'no session for another domain')
    # Its editor session does not open the page either.
    driver.add_cookie({'name': 'tessary_page', 'value': other_token,
                       'path': '/tessary-server/admin/'})
    page.open()
    expect(not page.signed_in() and page.finds('#sign-in'), 'the editor session opens nothing')
    driver.delete_all_cookies()

    page.sign_in(admin, password)
    expect(page.signed_in(), f'{admin} is signed in: {page.notice()!r}')
    cookie = page.session_cookie()
    expect(cookie and cookie['httpOnly'] and cookie.get('sameSite') == 'Strict',
           f'the session cookie is HttpOnly and SameSite=Strict: {cookie}')
    expect(cookie['path'] == '/tessary-server/admin/', f'the cookie is the page\'s: {cookie}')
    expect(driver.execute_script('return document.cookie') == '', 'no script sees the cookie')

    # The lists: the project with its snapshots, sizes, authors and what each was made from.
    body = page.project_body(project)
    expect(body is not None, f'{project} is listed')
    expect(page.find('.owner', body).text == expected['owner'], page.find('.owner', body).text)
    rows = page.finds('tr[data-snapshot]', body)
    seen_rows = [(page.find('.author', row).text, page.find('.size', row).text) for row in rows]
    wanted = [(snapshot['author'], snapshot['size']) for snapshot in expected['snapshots']]
    expect(seen_rows == wanted, f'snapshots {seen_rows}, expected {wanted}')
    for row, snapshot in zip(rows, expected['snapshots']):
        made_from = page.find('.parents', row).text
        expect(made_from.startswith(snapshot['made_from']),
               f'made from "{made_from}", expected "{snapshot["made_from"]}..."')
    for email in (admin, other):
        expect(page.account_row(email) is not None, f'{email} is listed')

    # Forms without their token, or with another one, change nothing.
    for how in ('removed', 'altered'):
        form = page.find('#add-account')
        token = page.find('input[name=csrf]', form)
        if how == 'removed':
            driver.execute_script('arguments[0].remove()', token)
        else:
            # Its first character changed to another one.
            driver.execute_script('const v = arguments[0].value;'
                                  'arguments[0].value = (v[0] === "0" ? "1" : "0") + v.slice(1)',
                                  token)
        page.type_into(page.find('input[name=email]', form), f'forged-{how}@{domain}')
        page.press(page.find('button', form))
        expect(page.notice() == 'The form was not sent by this page: nothing was done.',
               f'a form with its token {how}: {page.notice()!r}')
        expect(page.account_row(f'forged-{how}@{domain}') is None, f'no account from a form {how}')
    # Another site's form: the browser sends it without the page's cookie.
    project_id = page.project_body(project).get_attribute('data-project')
    delete = urllib.parse.urljoin(page.address, 'projects/delete')
    driver.get(forged_page(folder, delete, {'project': project_id}))
    page.wait(lambda d: 'Sign in first.' in d.find_element(By.TAG_NAME, 'body').text,
              'the refusal of another site\'s form')
    page.open()
    expect(page.project_body(project) is not None, 'another site\'s form deleted nothing')

    # Disable, enable and a new password, shown once.
    row = page.account_row(other)
    page.press(page.find('form.disable button', row), answer=True)
    expect(page.notice() == f'{other} is disabled; its sessions have ended.', page.notice())
    expect(page.find('td.state-disabled', page.account_row(other)).text == 'disabled',
           'the account shows disabled')
    page.press(page.find('form.enable button', page.account_row(other)))
    expect(page.notice() == f'{other} is enabled again.', page.notice())
    page.press(page.find('form.reset button', page.account_row(other)), answer=True)
    new_password = page.find('#new-password').text
    expect(len(new_password) == 24, f'a new password: {new_password!r}')
    page.press(page.find('#back'))
    expect(new_password not in page.find('body').text, 'the password is shown only once')

    # Deleting asks first: declined, nothing happens; confirmed, the project goes.
    page.press(page.find('form.delete button', page.project_body(project)), answer=False)
    expect(page.project_body(project) is not None, 'a declined delete keeps the project')
    page.press(page.find('form.delete button', page.project_body(project)), answer=True)
    expect(page.notice() == 'The project is deleted with its snapshots.', page.notice())
    expect(page.project_body(project) is None, 'the deleted project is not listed')

    page.press(page.find('#sign-out button'))
    expect(page.finds('#sign-in') and page.session_cookie() is None, 'signed out')
    print(json.dumps({'new_password': new_password}))


def roles(page, admin, password, staff, staff_password, other):
    driver = page.driver
    page.sign_in(staff, staff_password)
    expect(page.signed_in(), f'{staff} is signed in: {page.notice()!r}')
    expect(page.find('#role').text == '(staff)', f'the header names the role: {page.find("#role").text!r}')
    roles_seen = {email: page.find('td.role', page.account_row(email)).text
                  for email in (admin, staff, other)}
    expect(roles_seen == {admin: 'administrator', staff: 'staff', other: ''},
           f'the roles listed: {roles_seen}')
    expect(not page.finds('form.reset'), 'no password reset offered to staff')
    expect(not page.finds('form.promote') and not page.finds('form.demote'),
           'no administrators named by staff')
    expect(not page.finds('form.disable', page.account_row(admin)),
           'the administrator cannot be disabled by staff')
    # A reset of the other account's password, forged within the page with its own token.
    other_id = page.find('form.disable input[name=account]', page.account_row(other)).get_attribute('value')
    token = page.find('#add-account input[name=csrf]').get_attribute('value')
    old = page.find('html')
    driver.execute_script(
        'const f = document.createElement("form"); f.method = "post";'
        'f.action = arguments[0];'
        'for (const [n, v] of [["csrf", arguments[1]], ["account", arguments[2]]]) {'
        '  const i = document.createElement("input"); i.type = "hidden"; i.name = n; i.value = v;'
        '  f.appendChild(i); }'
        'document.body.appendChild(f); f.submit();',
        urllib.parse.urljoin(page.address, 'accounts/reset'), token, other_id)
    page.wait(lambda d: gone(old), 'the refusal')
    page.wait(seen.presence_of_element_located((By.TAG_NAME, 'main')), 'the refusal')
    expect(page.notice() == 'Only an administrator gives accounts new passwords.', page.notice())
    expect(not page.finds('#new-password'), 'no new password shown')
    page.press(page.find('#sign-out button'))

    page.sign_in(admin, password)
    expect(page.find('#role').text == '(administrator)', page.find('#role').text)
    expect(page.finds('form.reset', page.account_row(other)), 'the administrator resets passwords')
    expect(not page.finds('form.promote', page.account_row(other)),
           'an account of another domain is not offered as an administrator')
    expect(not page.finds('form.demote', page.account_row(admin)), 'no taking one\'s own rights')
    page.press(page.find('form.promote button', page.account_row(staff)), answer=True)
    expect(page.notice() == f'{staff} is an administrator.', page.notice())
    expect(page.find('td.role', page.account_row(staff)).text == 'administrator', 'the new role')
    page.press(page.find('#sign-out button'))

    page.sign_in(staff, staff_password)
    expect(page.find('#role').text == '(administrator)', page.find('#role').text)
    expect(page.finds('form.reset', page.account_row(other)), 'the new administrator resets passwords')
    print(json.dumps({'roles': roles_seen}))


def project_names(page):
    return [body.get_attribute('data-name') for body in page.finds('#projects tbody.project')]


def editor_makes_project(address, email, password, name):
    """Another author's editor makes a project, over the editor's own requests."""
    base = address.split('/admin/')[0]
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor())
    form = urllib.parse.urlencode
    opener.open(base + '/auth/login', form({'email': email, 'password': password}).encode())
    reply = opener.open(base + '/api/v1/app/project/upload',
                        form({'name': name, 'description': '', 'parent': ''}).encode())
    expect(reply.status == 200, f'the editor made {name}: {reply.status}')


def paging(page, admin, password, editor, editor_password, names):
    driver = page.driver
    per_page = 50
    page.sign_in(admin, password)
    expect(page.signed_in(), f'{admin} is signed in: {page.notice()!r}')
    first = project_names(page)
    expect(first == names[:per_page], f'the first page: {first}')
    expect(page.finds('#more-projects') and not page.finds('#first-projects'),
           'a link to the next projects, none to the first')
    reading = driver.current_window_handle

    # Meanwhile, in another tab, the project the next page goes on after and one before it are
    # deleted, and another author's editor makes a project among the first page's and one
    # among the next page's.
    driver.switch_to.new_window('tab')
    page.open()
    deleted = [first[-1], first[20]]
    for name in deleted:
        page.press(page.find('form.delete button', page.project_body(name)), answer=True)
        expect(page.notice() == 'The project is deleted with its snapshots.', page.notice())
    made = ['Site 010 made meanwhile', 'site 075 made meanwhile']
    for name in made:
        editor_makes_project(page.address, editor, editor_password, name)
    driver.close()
    driver.switch_to.window(reading)

    listed = sorted([name for name in names if name not in deleted] + made, key=str.lower)
    after = [name for name in listed if name.lower() > first[-1].lower()]
    page.press(page.find('#more-projects'))
    second = project_names(page)
    expect(second == after[:per_page], f'the second page: {second}, expected {after[:per_page]}')
    expect(page.finds('#first-projects'), 'a link back to the first projects')
    page.press(page.find('#more-projects'))
    third = project_names(page)
    expect(third == after[per_page:], f'the third page: {third}, expected {after[per_page:]}')
    expect(not page.finds('#more-projects'), 'the last page links to no next one')
    seen_names = first + second + third
    expect(len(seen_names) == len(set(seen_names)), 'no project shown twice')
    page.press(page.find('#first-projects'))
    expect(project_names(page) == listed[:per_page], 'the first projects again, as they are now')
    print(json.dumps({'pages': [len(first), len(second), len(third)]}))


def main():
    scenario, address, *rest = sys.argv[1:]
    folder = tempfile.mkdtemp(prefix='tessary-browser-')
    driver = None
    try:
        driver = start_browser(os.path.join(folder, 'profile'))
        page = Page(driver, address)
        if scenario == 'share':
            share(page, *rest)
        elif scenario == 'tour':
            admin, password, other, other_password, other_token, project, expected = rest
            tour(page, admin, password, other, other_password, other_token, project,
                 json.loads(expected), folder)
        elif scenario == 'roles':
            roles(page, *rest)
        elif scenario == 'paging':
            admin, password, editor, editor_password, names = rest
            paging(page, admin, password, editor, editor_password, json.loads(names))
        else:
            raise SystemExit(f'unknown scenario {scenario}')
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    main()

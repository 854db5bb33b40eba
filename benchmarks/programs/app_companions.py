"""The whole-process example of app_tamsel.py as a program that uses both
companions: it offers its completion script for `--completion SHELL` (not
asked for here, as on every ordinary run) and refuses stray tokens before it
parses. The arguments, the command line and the result are app_tamsel.py's."""

from tamsel import completion, strict
from tamsel.parsers import singlets

app = singlets("app", helptext="Serve or build a site.", auto_help=True,
               help_notations=("--help", "-h"), application_name="app",
               application_version="2.0", application_description="A site tool.")
app.__singlet__("verbose", "--verbose", "-v", base=True, capture="boolean", helptext="say more")
app.__singlet__("quiet", "--quiet", "-q", capture="boolean", helptext="say less")
app.__singlet__("color", "--color", "-c", capture="boolean", helptext="colour the output")
app.__singlet__("dry_run", "--dry-run", "-n", capture="boolean", helptext="change nothing")
app.__singlet__("config", "--config", "-C", capture="single", helptext="configuration file")
app.__singlet__("log_level", "--log-level", "-l", capture="single", helptext="logging level")
app.__singlet__("profile", "--profile", "-p", capture="single", helptext="settings profile")
app.__singlet__("include", "--include", "-I", capture="auto", helptext="folders to include")
app.__singlet__("exclude", "--exclude", "-E", capture="auto", helptext="folders to leave out")
app.__singlet__("define", "--define", "-D", capture="auto", helptext="NAME=VALUE settings")

app.__singlets__("serve", helptext="Serve the site.")
add = app.__register_singlet_for_this_singlets_object__
add("serve", "serve", "serve", base=True, capture="boolean", helptext="serve the site")
add("serve", "host", "--host", "-H", capture="single", helptext="address to bind")
add("serve", "port", "--port", "-P", capture="single", helptext="port to bind")
add("serve", "workers", "--workers", "-w", capture="single", helptext="worker processes")
add("serve", "reload", "--reload", "-r", capture="boolean", helptext="reload on change")
add("serve", "debug", "--debug", "-d", capture="boolean", helptext="debug pages")
add("serve", "tls", "--tls", "-t", capture="boolean", helptext="serve over TLS")
add("serve", "watch", "--watch", "-W", capture="auto", helptext="folders to watch")
add("serve", "env", "--env", "-e", capture="auto", helptext="NAME=VALUE environment")
add("serve", "origins", "--origins", "-o", capture="auto", helptext="allowed origins")

app.__singlets__("build", helptext="Build the site.")
add("build", "build", "build", base=True, capture="boolean", helptext="build the site")
add("build", "target", "--target", "-T", capture="single", helptext="target name")
add("build", "jobs", "--jobs", "-j", capture="single", helptext="parallel jobs")
add("build", "out", "--out", "-O", capture="single", helptext="output folder")
add("build", "release", "--release", "-R", capture="boolean", helptext="optimised build")
add("build", "clean", "--clean", "-x", capture="boolean", helptext="start from scratch")
add("build", "strip", "--strip", "-s", capture="boolean", helptext="strip symbols")
add("build", "features", "--features", "-F", capture="auto", helptext="features to enable")
add("build", "paths", "--paths", "-L", capture="auto", helptext="library paths")
add("build", "tags", "--tags", "-g", capture="auto", helptext="build tags")

completion.answer(app, values={app.__object__("workers"): completion.NOTHING})
strict.check(app, misplaced=True)
print(app.__parse__([app]))

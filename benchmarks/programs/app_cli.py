"""The whole-process example on tamsel.cli, the typed front end (see
app_tamsel.py): the same 30 options as functions' parameters, one command
line parsed and converted, the functions called."""

from typing import Annotated

from tamsel import cli

app = cli.App("app", help="Serve or build a site.", version="2.0")
Flag = bool
Text = str | None
Texts = list[str] | None
settings: dict = {}


@app.main
def main(
    verbose: Annotated[Flag, cli.Option("--verbose", "-v", help="say more")] = False,
    quiet: Annotated[Flag, cli.Option("--quiet", "-q", help="say less")] = False,
    color: Annotated[Flag, cli.Option("--color", "-c", help="colour the output")] = False,
    dry_run: Annotated[Flag, cli.Option("--dry-run", "-n", help="change nothing")] = False,
    config: Annotated[Text, cli.Option("--config", "-C", help="configuration file")] = None,
    log_level: Annotated[Text, cli.Option("--log-level", "-l", help="logging level")] = None,
    profile: Annotated[Text, cli.Option("--profile", "-p", help="settings profile")] = None,
    include: Annotated[Texts, cli.Option("--include", "-I", help="folders to include")] = None,
    exclude: Annotated[Texts, cli.Option("--exclude", "-E", help="folders to leave out")] = None,
    define: Annotated[Texts, cli.Option("--define", "-D", help="NAME=VALUE settings")] = None,
) -> None:
    settings.update(verbose=verbose, quiet=quiet, color=color, dry_run=dry_run, config=config,
                    log_level=log_level, profile=profile, include=include, exclude=exclude,
                    define=define)


@app.command(help="Serve the site.")
def serve(
    host: Annotated[Text, cli.Option("--host", "-H", help="address to bind")] = None,
    port: Annotated[Text, cli.Option("--port", "-P", help="port to bind")] = None,
    workers: Annotated[Text, cli.Option("--workers", "-w", help="worker processes")] = None,
    reload: Annotated[Flag, cli.Option("--reload", "-r", help="reload on change")] = False,
    debug: Annotated[Flag, cli.Option("--debug", "-d", help="debug pages")] = False,
    tls: Annotated[Flag, cli.Option("--tls", "-t", help="serve over TLS")] = False,
    watch: Annotated[Texts, cli.Option("--watch", "-W", help="folders to watch")] = None,
    env: Annotated[Texts, cli.Option("--env", "-e", help="NAME=VALUE environment")] = None,
    origins: Annotated[Texts, cli.Option("--origins", "-o", help="allowed origins")] = None,
) -> None:
    print({**settings, "serve": dict(host=host, port=port, workers=workers, reload=reload,
                                     debug=debug, tls=tls, watch=watch, env=env, origins=origins)})


@app.command(help="Build the site.")
def build(
    target: Annotated[Text, cli.Option("--target", "-T", help="target name")] = None,
    jobs: Annotated[Text, cli.Option("--jobs", "-j", help="parallel jobs")] = None,
    out: Annotated[Text, cli.Option("--out", "-O", help="output folder")] = None,
    release: Annotated[Flag, cli.Option("--release", "-R", help="optimised build")] = False,
    clean: Annotated[Flag, cli.Option("--clean", "-x", help="start from scratch")] = False,
    strip: Annotated[Flag, cli.Option("--strip", "-s", help="strip symbols")] = False,
    features: Annotated[Texts, cli.Option("--features", "-F", help="features to enable")] = None,
    paths: Annotated[Texts, cli.Option("--paths", "-L", help="library paths")] = None,
    tags: Annotated[Texts, cli.Option("--tags", "-g", help="build tags")] = None,
) -> None:
    print({**settings, "build": dict(target=target, jobs=jobs, out=out, release=release,
                                     clean=clean, strip=strip, features=features, paths=paths,
                                     tags=tags)})


app.run()

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>tallowin-check</name>
    <message>
        <source>%1 is not a plain text file (UTF-8, GBK, or UTF-16 with its byte-order mark)</source>
        <translation>%1 不是纯文本文件（可读取 UTF-8、GBK 或带字节顺序标记的 UTF-16）</translation>
    </message>
    <message>
        <source>%1 is neither UTF-8 nor GBK text; save it as UTF-8 and check it again</source>
        <translation>%1 既不是 UTF-8 也不是 GBK 编码的文本，请另存为 UTF-8 后再检查</translation>
    </message>
    <message>
        <source>%1: read as %2; 1 broken character was replaced by &quot;?&quot;</source>
        <translation>%1：按 %2 读取，1 处损坏的字符已替换为“?”</translation>
    </message>
    <message>
        <source>%1: read as %2; %3 broken characters were replaced by &quot;?&quot;</source>
        <translation>%1：按 %2 读取，%3 处损坏的字符已替换为“?”</translation>
    </message>
    <message>
        <source>robot-check</source>
        <translation>需要安全验证</translation>
    </message>
    <message>
        <source>load-failed</source>
        <translation>页面加载失败</translation>
    </message>
    <message>
        <source>timeout</source>
        <translation>等待超时</translation>
    </message>
    <message>
        <source>unknown-page</source>
        <translation>无法识别的页面</translation>
    </message>
    <message>
        <source>read-limit</source>
        <translation>页面过于复杂，无法读取</translation>
    </message>
    <message>
        <source>fetched</source>
        <translation>已核对</translation>
    </message>
    <message>
        <source>needs-browser</source>
        <translation>需要浏览器</translation>
    </message>
    <message>
        <source>unverifiable</source>
        <translation>无法核对</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>未能打开</translation>
    </message>
    <message>
        <source>, page kept in %1</source>
        <translation>，页面已保存在 %1</translation>
    </message>
    <message>
        <source>cannot be computed</source>
        <translation>无法计算</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 段未能检索</translation>
    </message>
    <message>
        <source>%1 unchecked</source>
        <translation>%1 段未检查</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation>（%1）</translation>
    </message>
    <message>
        <source>originality %1, %2 similar pages</source>
        <translation>文章原创度 %1，%2 篇相似文章</translation>
    </message>
    <message>
        <source>%1 of %2 segments read before, %3 to search</source>
        <translation>%2 段中有 %1 段先前已读，检索 %3 段</translation>
    </message>
    <message>
        <source>source %1 %2</source>
        <translation>来源 %1 %2</translation>
    </message>
    <message>
        <source>comparing %1 similar pages with the article</source>
        <translation>正在把 %1 个相似网页与文章逐字比对</translation>
    </message>
    <message>
        <source>copied text in all: %1</source>
        <translation>总文字复制比：%1</translation>
    </message>
    <message>
        <source>--encoding needs a value</source>
        <translation>--encoding 后面要写编码</translation>
    </message>
    <message>
        <source>unknown encoding &quot;%1&quot;</source>
        <translation>不认识的编码“%1”</translation>
    </message>
    <message>
        <source>%1 needs a file</source>
        <translation>%1 后面要写文件名</translation>
    </message>
    <message>
        <source>--exclude needs a host</source>
        <translation>--exclude 后面要写网站的域名</translation>
    </message>
    <message>
        <source>--exclude needs a host, not &quot;%1&quot;</source>
        <translation>--exclude 后面要写网站的域名，而不是“%1”</translation>
    </message>
    <message>
        <source>--keep-pages needs a folder</source>
        <translation>--keep-pages 后面要写文件夹</translation>
    </message>
    <message>
        <source>--search-host needs a host</source>
        <translation>--search-host 后面要写主机名</translation>
    </message>
    <message>
        <source>--allow-private needs HOST:PORT</source>
        <translation>--allow-private 后面要写“主机:端口”</translation>
    </message>
    <message>
        <source>--allow-private needs HOST:PORT, not &quot;%1&quot;</source>
        <translation>--allow-private 后面要写“主机:端口”，而不是“%1”</translation>
    </message>
    <message>
        <source>--max-age needs a whole number of days</source>
        <translation>--max-age 后面要写整数天数</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>不认识的选项“%1”</translation>
    </message>
    <message>
        <source>no ARTICLE given</source>
        <translation>没有指定要检查的文章文件</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1 is empty: nothing to check</source>
        <translation>%1 是空文件，没有可检查的文字</translation>
    </message>
    <message>
        <source>%1 holds only blanks: nothing to check</source>
        <translation>%1 里只有空白，没有可检查的文字</translation>
    </message>
    <message>
        <source>cannot keep pages in %1: %2</source>
        <translation>无法在 %1 保存页面：%2</translation>
    </message>
    <message>
        <source>as root the browser engine cannot use its sandbox; run as an ordinary user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run without it</source>
        <translation>以 root 身份运行时浏览器引擎无法使用沙盒：请用普通用户运行，或设置 QTWEBENGINE_DISABLE_SANDBOX=1 在没有沙盒的情况下运行</translation>
    </message>
    <message>
        <source>the setting [sources] allowPrivate names &quot;%1&quot;, which is not HOST:PORT; it allows nothing</source>
        <translation>设置 [sources] allowPrivate 中的“%1”不是“主机:端口”，未采用</translation>
    </message>
    <message>
        <source>interrupted; the reports hold what was read, the rest is unchecked</source>
        <translation>已中断：报告里写入已读到的段落，其余记为未检查</translation>
    </message>
    <message>
        <source>the report %1 would overwrite the article %2</source>
        <translation>报告 %1 会覆盖文章 %2</translation>
    </message>
    <message>
        <source>two reports would be written to %1</source>
        <translation>两份报告会写到同一个地方：%1</translation>
    </message>
    <message>
        <source>standard output (-)</source>
        <translation>标准输出（-）</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>cannot write the report to standard output: %1</source>
        <translation>无法把报告写到标准输出：%1</translation>
    </message>
    <message>
        <source>usage: tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]
                      [--exclude HOST]... [--engines ID,...] [--all-engines]
                      [--search-host [ENGINE=]HOST[:PORT]]...
                      [--sources [--allow-private HOST:PORT]...]
                      [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]
                      [--store URL] [--verbose] ARTICLE...
       tallowin-check [--store URL] --queue ARTICLE...
       tallowin-check [--store URL] --worker [--wait] [--lease SECONDS] [--cool-down SECONDS] [OPTION]...
       tallowin-check [--store URL] --queue-status
       tallowin-check [--store URL] --queue-reports DIR [--html] [--csv]
tallowin-check --help tells more.
</source>
        <translation>用法：tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]
                     [--exclude HOST]... [--engines ID,...] [--all-engines]
                     [--search-host [ENGINE=]HOST[:PORT]]...
                     [--sources [--allow-private HOST:PORT]...]
                     [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]
                     [--store URL] [--verbose] 文章...
      tallowin-check [--store URL] --queue 文章...
      tallowin-check [--store URL] --worker [--wait] [--lease 秒数] [--cool-down 秒数] [选项]...
      tallowin-check [--store URL] --queue-status
      tallowin-check [--store URL] --queue-reports DIR [--html] [--csv]
详细说明：tallowin-check --help
</translation>
    </message>
    <message>
        <source>the team&apos;s store refused the connection (%1): check its address, the user name, the password and the database</source>
        <translation>团队数据库拒绝了连接（%1）：请核对地址、用户名、密码和数据库名</translation>
    </message>
    <message>
        <source>the team&apos;s store was made by a newer version of Tallowin (%1); update this program</source>
        <translation>团队数据库由更新版本的 Tallowin 建立（%1），请更新本程序</translation>
    </message>
    <message>
        <source>the team&apos;s store does not answer (%1); this check is kept in the local history</source>
        <translation>团队数据库没有响应（%1），本次检查保存在本机的历史记录里</translation>
    </message>
    <message>
        <source>the team&apos;s store does not answer (%1)</source>
        <translation>团队数据库没有响应（%1）</translation>
    </message>
    <message>
        <source>the team&apos;s store does not answer (%1); trying again in 10 s</source>
        <translation>团队数据库没有响应（%1），10 秒后重试</translation>
    </message>
    <message>
        <source>%1 writes wait for the team&apos;s store to answer again; waiting up to a minute</source>
        <translation>%1 项写入在等团队数据库恢复响应，最多等一分钟</translation>
    </message>
    <message>
        <source>%1 writes could not be made to the team&apos;s store; the reports hold what was read</source>
        <translation>%1 项未能写入团队数据库；报告里有已读到的全部内容</translation>
    </message>
    <message>
        <source>%1 goes with no other of --queue, --worker, --queue-status, --queue-reports</source>
        <translation>%1 不能与 --queue、--worker、--queue-status、--queue-reports 中的其他选项同用</translation>
    </message>
    <message>
        <source>--store needs a URL</source>
        <translation>--store 需要一个地址</translation>
    </message>
    <message>
        <source>--queue-reports needs a folder</source>
        <translation>--queue-reports 需要一个文件夹</translation>
    </message>
    <message>
        <source>%1 needs a whole number of seconds</source>
        <translation>%1 需要整数秒数</translation>
    </message>
    <message>
        <source>ARTICLE goes with a check or --queue only</source>
        <translation>只有检查和 --queue 才接受文章</translation>
    </message>
    <message>
        <source>--wait goes with --worker</source>
        <translation>--wait 只能与 --worker 同用</translation>
    </message>
    <message>
        <source>--no-history goes with a check only: a queue lives in the team&apos;s database</source>
        <translation>--no-history 只用于检查：队列保存在团队的数据库里</translation>
    </message>
    <message>
        <source>a queue lives in a team&apos;s database: give it with --store URL, TALLOWIN_STORE or [store] url in tallowin.conf</source>
        <translation>队列保存在团队的数据库里：请用 --store URL、TALLOWIN_STORE 或 tallowin.conf 的 [store] url 指定</translation>
    </message>
    <message>
        <source>cannot put the articles on the queue of %1: %2</source>
        <translation>无法把文章放进 %1 的队列：%2</translation>
    </message>
    <message>
        <source>%1 articles queued on %2</source>
        <translation>已把 %1 篇文章放进 %2 的队列</translation>
    </message>
    <message>
        <source>cannot read the queue of %1: %2</source>
        <translation>无法读取 %1 的队列：%2</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>无法建立文件夹 %1：%2</translation>
    </message>
    <message>
        <source>%1: its check cannot be read: %2</source>
        <translation>%1：无法读取它的检查：%2</translation>
    </message>
    <message>
        <source>%1 reports written to %2</source>
        <translation>已把 %1 份报告写到 %2</translation>
    </message>
    <message>
        <source>worker %1 takes articles from %2</source>
        <translation>工作进程 %1 从 %2 领取文章</translation>
    </message>
    <message>
        <source>the team&apos;s store does not answer (%1); trying again</source>
        <translation>团队数据库没有响应（%1），稍后重试</translation>
    </message>
    <message>
        <source>the queue is empty</source>
        <translation>队列已空</translation>
    </message>
    <message>
        <source>%1: claimed (article %2, attempt %3)</source>
        <translation>%1：已领取（第 %2 篇，第 %3 次）</translation>
    </message>
    <message>
        <source>%1: going on with check %2 where the last worker left it</source>
        <translation>%1：接着上一个工作进程停下的地方继续检查 %2</translation>
    </message>
    <message>
        <source>%1: no longer this worker&apos;s (its lease ran out); another worker goes on with it</source>
        <translation>%1：租期已过，不再归本工作进程，由另一个工作进程继续</translation>
    </message>
    <message>
        <source>%1: the search engine asks for its robot check and there is no display to pass it on; the article goes back to the queue and this worker waits %2 s</source>
        <translation>%1：搜索引擎要求安全验证，而这里没有显示器可以完成验证；文章放回队列，本工作进程等待 %2 秒</translation>
    </message>
    <message>
        <source>%1: cannot mark it finished: %2</source>
        <translation>%1：无法标记为完成：%2</translation>
    </message>
    <message>
        <source>%1: another worker had taken it over; it ends it</source>
        <translation>%1：已由另一个工作进程接手，由它完成</translation>
    </message>
    <message>
        <source>%1: done</source>
        <translation>%1：完成</translation>
    </message>
    <message>
        <source>%1: failed, %2 segments not read</source>
        <translation>%1：失败，%2 段没有读到</translation>
    </message>
    <message>
        <source>baidu</source>
        <translation>百度</translation>
    </message>
    <message>
        <source>sogou</source>
        <translation>搜狗网页</translation>
    </message>
    <message>
        <source>weixin</source>
        <translation>搜狗微信</translation>
    </message>
    <message>
        <source>%1/%2 %3 similar (%4)</source>
        <translation>第 %1/%2 段 %3 相似（%4 个相似网页）</translation>
    </message>
    <message>
        <source>%1/%2 %3 original</source>
        <translation>第 %1/%2 段 %3 原创</translation>
    </message>
    <message>
        <source>%1/%2 %3 failed (%4)</source>
        <translation>第 %1/%2 段 %3 未能检索（%4）</translation>
    </message>
    <message>
        <source>%1/%2 %3 unchecked</source>
        <translation>第 %1/%2 段 %3 未检查</translation>
    </message>
    <message>
        <source>%1 asks for its robot check and there is no display to pass it on; the rest of its searches of this article are marked failed</source>
        <translation>%1要求安全验证，但没有图形界面可以完成验证；它对这篇文章其余段落的检索记为失败</translation>
    </message>
    <message>
        <source>unknown engine &quot;%1&quot; (the engines are %2)</source>
        <translation>不认识的搜索引擎“%1”（可用的有 %2）</translation>
    </message>
    <message>
        <source>--engines needs engines</source>
        <translation>--engines 需要指定搜索引擎</translation>
    </message>
    <message>
        <source>%1 segment(s) not read</source>
        <translation>%1段未能检索</translation>
    </message>
    <message>
        <source>%1 segment(s) not searched</source>
        <translation>%1段未检查</translation>
    </message>
    <message>
        <source>after verifying the sources: cannot be computed</source>
        <translation>核对来源后：无法计算</translation>
    </message>
    <message>
        <source>after verifying the sources: cannot be computed (%1)</source>
        <translation>核对来源后：无法计算（%1）</translation>
    </message>
    <message>
        <source>verified copy %1%</source>
        <translation>已核实抄袭 %1%</translation>
    </message>
    <message>
        <source>, %1% of it not flagged by the search engine</source>
        <translation>，其中 %1% 搜索引擎未标出</translation>
    </message>
    <message>
        <source>; unverified %1% (flagged, its pages could not be read)</source>
        <translation>；未核实 %1%</translation>
    </message>
    <message>
        <source>; highlighted by the search engine only %1%, counted as original</source>
        <translation>；仅搜索引擎标红 %1%，计为原创</translation>
    </message>
    <message>
        <source>; %1, left out</source>
        <translation>；%1，不计</translation>
    </message>
    <message>
        <source>after verifying the sources: %1% original (%2)</source>
        <translation>核对来源后：原创 %1%（%2）</translation>
    </message>
    <message>
        <source>usage: tallowin-check [OPTION]... ARTICLE...
Checks how original each article file is: every segment of 36 characters is searched
on the search engine and the similar pages it finds are reported.

  --encoding utf-8|gbk       how the files are written (default: by their content)
  --json FILE                the JSON report to FILE instead of standard output
  --html FILE, --csv FILE    an HTML or CSV report as well; with several articles
                             one each, numbered (FILE-1.html, FILE-2.html, ...);
                             FILE - is standard output, which then holds that report
                             instead of the JSON; a pipe or a device is written into
  --exclude HOST             pages on HOST and its subdomains never count (repeatable)
  --engines ID,...           the engines asked, in order: baidu, sogou (Sogou&apos;s web
                             search), weixin (Sogou&apos;s WeChat search); the first
                             searches every segment, each further one where those
                             before it found no similar page (default: as chosen in
                             the window&apos;s menu of search engines)
  --all-engines              every engine asked searches every segment
  --search-host [ENGINE=]HOST[:PORT]  another host for an engine (baidu without
                             ENGINE=), a mirror or a local stand-in (its
                             certificate must be trusted; see the README; repeatable)
  --sources                  fetch every similar page and compare it with the article,
                             then judge each passage by both the highlights and the
                             pages (one line per article); --csv FILE also writes
                             FILE-sources.csv
  --allow-private HOST:PORT  let --sources read pages at this address of the local
                             network or machine, or at what the name HOST resolves to
                             (repeatable); others are never reached
  --max-age DAYS             reuse what the history read of the same file or of an
                             identical segment within DAYS days (default 7)
  --fresh                    search every segment again (the check is still kept)
  --no-history               neither read nor write the history of checks
  --keep-pages DIR           keep every result page read in DIR (by default only
                             pages that could not be read, in the cache folder)
  --store URL                the team&apos;s PostgreSQL database (postgresql://...; the
                             default is TALLOWIN_STORE, else [store] url in
                             tallowin.conf, else the user&apos;s own history file)

Batches over many machines (they need a team&apos;s database):
  --queue ARTICLE...         put the articles on the queue (their text is stored)
  --worker                   check queued articles one at a time until the queue is
                             empty; --wait: wait for more instead of ending
  --lease SECONDS            how long an article stays a silent worker&apos;s (60)
  --cool-down SECONDS        how long a worker without a display waits after the
                             engine&apos;s robot check, its article back on the queue (600)
  --queue-status             waiting, running, done and failed articles, and workers
  --queue-reports DIR        each finished article&apos;s report as DIR/NAME.json, and
                             NAME.html and NAME.csv with --html and --csv
  --verbose                  let the browser engine&apos;s own messages through
  --help, --version          this text, or the version

A line per engine&apos;s search of a segment goes to standard error. Exit status: 0 every segment was read,
3 some were not, 2 a bad command line, an unreadable article or a report that could
not be written (nothing on standard output), 128+N ended by signal N (SIGINT,
SIGTERM) with the reports written of what was read.
</source>
        <translation>用法：tallowin-check [选项]... 文章...
逐篇检查文章文件的原创度：每 36 个字为一段，逐段交给搜索引擎检索，
报告找到的相似网页。

  --encoding utf-8|gbk       文件的编码（默认按内容判断）
  --json FILE                JSON 报告写到 FILE，而不是标准输出
  --html FILE, --csv FILE    另存 HTML 或 CSV 报告；多篇文章时每篇一个文件，
                             文件名加编号（FILE-1.html、FILE-2.html……）；
                             FILE 为 - 时写到标准输出，这时标准输出上是这份报告
                             而不是 JSON；管道和设备直接写入
  --exclude HOST             HOST 及其子域名上的网页不计为相似（可重复）
  --engines ID,...           依次使用的搜索引擎：baidu（百度）、sogou（搜狗网页）、
                             weixin（搜狗微信）；第一个检索每一段，之后的每个只检索
                             前面的引擎没有找到相似网页的段落
                             （默认按窗口“搜索引擎”菜单中的选择）
  --all-engines              使用的每个搜索引擎都检索每一段
  --search-host [ENGINE=]HOST[:PORT]  搜索引擎的另一个主机（不写 ENGINE= 时为
                             百度）：镜像或本地的搜索替身（它的证书须受信任，
                             见 README；可重复）
  --sources                  取回每个相似网页，与文章逐字比对，再按搜索引擎的标红
                             和网页的内容判定每段文字（每篇文章一行结论）；
                             加 --csv FILE 时另写 FILE-sources.csv
  --allow-private HOST:PORT  允许 --sources 读取本机或内网中这个地址上的网页，
                             或主机名 HOST 解析到的地址（可重复）；其余一律不访问
  --max-age DAYS             沿用历史记录里同一文件或相同段落 DAYS 天内的结果
                             （默认 7 天）
  --fresh                    全部重新检索（检查照常保存）
  --no-history               既不读也不写历史记录
  --keep-pages DIR           把读到的每个结果页面保存在 DIR（默认只在缓存文件夹里
                             保存读不懂的页面）
  --store URL                团队的 PostgreSQL 数据库（postgresql://...；默认取
                             TALLOWIN_STORE，其次 tallowin.conf 的 [store] url，
                             都没有时用本人的历史记录文件）

多台电脑分批检查（需要团队的数据库）：
  --queue 文章...            把文章放进队列（文章正文存入数据库）
  --worker                   逐篇检查队列里的文章，队列空了就结束；
                             加 --wait 则等待新文章
  --lease 秒数               工作进程多久没有音讯，它的文章就交给别人（60）
  --cool-down 秒数           没有显示器的工作进程遇到搜索引擎的安全验证后，
                             把文章放回队列，等待的时间（600）
  --queue-status             等待、检查中、完成和失败的文章数，以及各工作进程
  --queue-reports DIR        每篇完成的文章的报告写成 DIR/名称.json，
                             加 --html、--csv 时另写 名称.html、名称.csv
  --verbose                  显示浏览器引擎自己的消息
  --help, --version          显示本说明或版本

每个搜索引擎检索一段，就在标准错误输出一行进度。退出码：0 每段都已读到，
3 有段落没有读到，2 命令行有误、文章无法读取或报告无法写入（此时标准输出为空），
128+N 被信号 N（SIGINT、SIGTERM）中断，报告里写入已读到的部分。
</translation>
    </message>
</context>
</TS>
